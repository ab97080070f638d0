#include "reader/source/DeliveryText.h"

#include <cstdio>

#include "reader/common/JsonText.h"
#include "reader/common/Shown.h"
#include "text/Utf.h"

namespace zv::reader {

namespace {

std::string failedList(const DeliverySummary& d) {
    std::string list;
    for (const std::string& name : d.figures.failedClasses)
        list += (list.empty() ? "" : ",") + printable(name);
    return list.empty() ? "-" : list;
}

} // namespace

std::string documentName(const DeliverySummary& d) {
    std::string iso;
    runDate(d.figures.date, iso);
    std::string date;
    for (const char c : iso)
        if (c != '-')
            date += c;
    std::string time;
    for (const char c : d.figures.time)
        if (c != ':')
            time += c;
    std::string id = safeName(d.runId.empty() ? d.sender.pid : d.runId, 8);
    if (id.empty())
        id = "unknown";
    return safeHostName(d.hostname) + "-" + date + "-" + time + "-" + id + ".xml";
}

std::string listLine(const DeliverySummary& d, std::size_t idDigits) {
    const RunFigures& f = d.figures;
    return safeHostName(d.hostname) + " " + shortMachineId(d.sender.machineId, idDigits) + " " + utcTime(d.time()) + " " +
           isoDate(f.date) + " " + printable(f.time) + " " +
           (d.runId.empty() ? std::string("-") : printable(d.runId)) + " records " +
           std::to_string(d.recordsFound) + "/" + std::to_string(d.recordsExpected) + " bytes " +
           std::to_string(f.uncompressedSize) + "/" + std::to_string(f.compressedSize) + " queries " +
           std::to_string(f.queries) + " instances " + std::to_string(f.instances) + " properties " +
           std::to_string(f.properties) + " failed " + failedList(d) + " " + d.verdict;
}

std::string jsonLine(const DeliverySummary& d) {
    const RunFigures& f = d.figures;
    std::string failed = "[";
    for (const std::string& name : f.failedClasses)
        failed += (failed.size() > 1 ? "," : "") + jsonString(name);
    failed += "]";
    const Sender& who = d.sender;
    return "{\"host\":" + jsonString(d.hostname) + ",\"machine_id\":" + jsonString(who.machineId) +
           ",\"boot_id\":" + jsonString(who.bootId) + ",\"pid\":" + jsonString(who.pid) +
           ",\"uid\":" + jsonString(who.uid) + ",\"comm\":" + jsonString(who.comm) +
           ",\"exe\":" + jsonString(who.exe) +
           ",\"date\":" + jsonString(isoDate(f.date)) + ",\"time\":" + jsonString(f.time) +
           ",\"run_id\":" + (d.runId.empty() ? std::string("null") : jsonString(d.runId)) +
           ",\"records_found\":" + std::to_string(d.recordsFound) +
           ",\"records_expected\":" + std::to_string(d.recordsExpected) +
           ",\"uncompressed_size\":" + std::to_string(f.uncompressedSize) +
           ",\"compressed_size\":" + std::to_string(f.compressedSize) + ",\"queries\":" + std::to_string(f.queries) +
           ",\"instances\":" + std::to_string(f.instances) + ",\"properties\":" + std::to_string(f.properties) +
           ",\"failed_classes\":" + failed + ",\"verdict\":" + jsonString(d.verdict) +
           ",\"first_entry_usec\":" + std::to_string(d.time()) + "}";
}

} // namespace zv::reader
