/*
 * Turns descriptions of snapshots into the input the reader takes: journal entries in export
 * format. For each snapshot fleetDocument writes a CIM document, with every text escaped for the
 * place it goes to, and fleetStream wraps that document in a SyntheticRun with an id of its own
 * and appends its entries to the stream. The snapshots stay in the order given, and an empty list
 * gives an empty stream.
 */
#include "reader/SyntheticFleet.h"

#include <cstdio>

#include "reader/SnapshotDocuments.h"
#include "reader/SyntheticDelivery.h"

namespace zv::test {

namespace {

// DMTF's "yyyymmddHHMMSS.mmmmmmsUUU" of an instant, on a clock `zone`
// minutes east of UTC.
std::string dmtfTime(std::uint64_t microseconds, int zone) {
    // Fractions of a second are dropped. The local time must not fall before 1970, because / and %
    // round toward zero and would give a negative time of day.
    const std::int64_t local = static_cast<std::int64_t>(microseconds / 1000000) + zone * 60;
    std::int64_t days = local / 86400;
    const std::int64_t inDay = local % 86400;
    // The civil date of a day since 1970.
    days += 719468;
    // Years are counted from 1 March, which puts the leap day last, in eras of 400 years or 146097
    // days. For day 0 of 1970 the shifted count is 719468: era 4, doe 135080, yoe 369, doy 306, mp
    // 10, which gives day 1, month 1 and, with 1 added for January, year 1970.
    const std::int64_t era = days / 146097;
    const auto doe = static_cast<unsigned>(days - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned day = doy - (153 * mp + 2) / 5 + 1;
    const unsigned month = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t year = static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2 ? 1 : 0);
    char text[64];
    // The offset is printed as a sign and three digits of minutes, so -300 becomes -300 and 60
    // becomes +060.
    std::snprintf(text, sizeof text, "%04lld%02u%02u%02lld%02lld%02lld.000000%c%03d", static_cast<long long>(year),
                  month, day, static_cast<long long>(inDay / 3600), static_cast<long long>(inDay / 60 % 60),
                  static_cast<long long>(inDay % 60), zone < 0 ? '-' : '+', zone < 0 ? -zone : zone);
    return text;
}

// Puts a backslash before quotes and backslashes, for a key value that stands between quotes in an
// object path: a"b becomes a\"b.
std::string quotedKey(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out;
}

} // namespace

// Looks at each character of the input once, so the & of an entity just written is not escaped
// again: a&b becomes a&amp;b.
std::string xmlEscaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out += c; break;
        }
    }
    return out;
}

std::string fleetDocument(const FleetSnapshot& s) {
    // The key's quoting comes first and the XML escaping second. The other way round, a quote
    // would already be &quot; when quotedKey looks for it and would get no backslash.
    const std::string host = xmlEscaped(quotedKey(s.host));
    // The document's own host is its computer system's.
    const std::string server = "\\\\" + xmlEscaped(s.host) + "\\root\\ZVX:";
    std::string instances = cimInstance(
        "ZVX_ComputerSystem",
        server + "ZVX_ComputerSystem.CreationClassName=\"ZVX_ComputerSystem\",Name=\"" + host + "\"",
        cimProperty("CreationClassName", "string", "ZVX_ComputerSystem") +
            cimProperty("Name", "string", xmlEscaped(s.host)) + cimProperty("Caption", "string", xmlEscaped(s.host)));
    // CurrentTimeZone and the offset inside LocalDateTime come from the same zoneMinutes, so the
    // two agree.
    instances += cimInstance(
        "ZVX_OperatingSystem",
        server + "ZVX_OperatingSystem.CSCreationClassName=\"ZVX_ComputerSystem\",CSName=\"" + host +
            "\",CreationClassName=\"ZVX_OperatingSystem\",Name=\"" + xmlEscaped(quotedKey(s.os)) + "\"",
        cimProperty("CSCreationClassName", "string", "ZVX_ComputerSystem") + cimProperty("CSName", "string", host) +
            cimProperty("CreationClassName", "string", "ZVX_OperatingSystem") +
            cimProperty("Name", "string", xmlEscaped(s.os)) + cimProperty("Caption", "string", xmlEscaped(s.os)) +
            cimProperty("CurrentTimeZone", "sint16", std::to_string(s.zoneMinutes)) +
            cimProperty("LocalDateTime", "datetime", dmtfTime(s.takenAt, s.zoneMinutes)));
    // The mount point is the only part of the path that differs within a snapshot, so two file
    // systems need different ones.
    for (const FleetFileSystem& f : s.fileSystems) {
        const std::string name = xmlEscaped(quotedKey(f.mountPoint));
        instances += cimInstance(
            "ZVX_LocalFileSystem",
            server + "ZVX_LocalFileSystem.CSCreationClassName=\"ZVX_ComputerSystem\",CSName=\"" + host +
                "\",CreationClassName=\"ZVX_LocalFileSystem\",Name=\"" + name + "\"",
            cimProperty("CSCreationClassName", "string", "ZVX_ComputerSystem") + cimProperty("CSName", "string", host) +
                cimProperty("CreationClassName", "string", "ZVX_LocalFileSystem") +
                cimProperty("Name", "string", xmlEscaped(f.mountPoint)) +
                cimProperty("FileSystemSize", "uint64", std::to_string(f.size)) +
                cimProperty("AvailableSpace", "uint64", std::to_string(f.available)));
    }
    for (const FleetPackage& p : s.packages) {
        // Built from the package name alone, as in ZVX:zvlib:amd64, so a name may occur only once
        // in a snapshot; the version does not tell two apart.
        const std::string id = xmlEscaped(quotedKey("ZVX:" + p.name + ":amd64"));
        instances += cimInstance("ZVX_SoftwareIdentity", server + "ZVX_SoftwareIdentity.InstanceID=\"" + id + "\"",
                                 cimProperty("InstanceID", "string", xmlEscaped("ZVX:" + p.name + ":amd64")) +
                                     cimProperty("Name", "string", xmlEscaped(p.name)) +
                                     cimProperty("VersionString", "string", xmlEscaped(p.version)) +
                                     cimProperty("Description", "string", xmlEscaped(p.description)));
    }
    return cimDocument(instances);
}

std::string fleetStream(const std::vector<FleetSnapshot>& snapshots) {
    std::string stream;
    for (const FleetSnapshot& s : snapshots) {
        SyntheticRun run;
        run.document = fleetDocument(s);
        // The host and the time make the run: unique in a fleet.
        std::uint64_t hash = 1469598103934665603ull;
        // The cast keeps bytes from 0x80 up positive where char is signed; without it they would
        // be widened with ones and change the high bits of the hash. The multiplication wraps,
        // which is well defined for unsigned numbers.
        for (const char c : s.host + s.machineId) {
            hash ^= static_cast<unsigned char>(c);
            hash *= 1099511628211ull;
        }
        char id[40];
        // 16 digits of hash and 16 of time make 32 characters, which fit in 40 with the final
        // zero. Snapshots of one host differ in the second half, so they need different times.
        std::snprintf(id, sizeof id, "%016llx%016llx", static_cast<unsigned long long>(hash),
                      static_cast<unsigned long long>(s.takenAt));
        run.runId = id;
        // The plain host name, without escapes, since this is a journal field and not XML. The
        // fields not set here, such as pid and uid, keep their defaults, so all runs look like the
        // same sender.
        run.hostname = s.host;
        run.machineId = s.machineId;
        run.realtime = s.takenAt;
        stream += exportStream(deliveryEntries(run));
    }
    return stream;
}

} // namespace zv::test
