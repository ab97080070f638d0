// Writes an export stream of journal entries of the event source that are
// no deliveries, for the reader's benchmark: records of root's tool that
// declare the largest record count (each of its own run, its one piece
// sound), stray lines of another account, and deliveries forged by it.
// Usage: ExportJunk COUNT

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "delivery/EventRecord.h"
#include "reader/SyntheticDelivery.h"

namespace {

using zv::test::JournalFields;

// The last record of a delivery as large as the format allows.
JournalFields hugeCount(std::size_t index) {
    constexpr std::uint64_t kPiece = 470;
    const std::uint64_t compressed = 41943ull * 51200 + kPiece;
    const auto count = static_cast<std::uint32_t>(zv::eventRecordCount(compressed));
    zv::test::SyntheticRun run;
    run.document = "x";
    char id[33];
    std::snprintf(id, sizeof id, "%016zx%016zx", index * 0x9E3779B97F4A7C15u, index + 7);
    run.runId = id;
    run.realtime += index * 1000;
    JournalFields e = zv::test::deliveryEntries(run).front();
    zv::EventRecordHeader header;
    header.setRecordCount(count);
    header.setRecord(count);
    header.setPieceLength(static_cast<std::uint32_t>(kPiece));
    header.setDate(run.date);
    header.setTime(run.time);
    const auto& bytes = header.bytes();
    e.set("DATA", std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()) + std::string(kPiece, 'z'));
    e.set("STRING_1", "2147483647");
    e.set("STRING_2", std::to_string(compressed));
    e.set("STRING_6", std::to_string(count));
    e.set("STRING_7", std::to_string(count));
    return e;
}

JournalFields strayLine(std::size_t index) {
    JournalFields e;
    e.set("__REALTIME_TIMESTAMP", std::to_string(1798079400000000ull + index * 1000));
    e.set("_UID", "1000");
    e.set("_PID", std::to_string(20000 + index));
    e.set("_TRANSPORT", "syslog");
    e.set("_COMM", "logger");
    e.set("SYSLOG_IDENTIFIER", "Zv Tarnwick");
    e.set("MESSAGE", "hello " + std::to_string(index));
    return e;
}

JournalFields forged(std::size_t index) {
    zv::test::SyntheticRun run;
    run.document = zv::test::noisyDocument(600, static_cast<unsigned>(index));
    char id[40];
    std::snprintf(id, sizeof id, "f0f0f0f0%08x%016zx", static_cast<unsigned>(index), index * 0x9E3779B97F4A7C15u);
    run.runId = std::string(id, 32);
    run.uid = "1000";
    run.pid = std::to_string(30000 + index);
    run.realtime += index * 1000;
    return zv::test::deliveryEntries(run).front();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: ExportJunk COUNT\n");
        return 2;
    }
    const std::size_t count = std::strtoul(argv[1], nullptr, 10);
    std::vector<JournalFields> entries;
    for (std::size_t i = 0; i < count; ++i)
        entries.push_back(i % 3 == 0 ? hugeCount(i) : i % 3 == 1 ? strayLine(i) : forged(i));
    const std::string stream = zv::test::exportStream(entries);
    return std::fwrite(stream.data(), 1, stream.size(), stdout) == stream.size() && std::fflush(stdout) == 0 ? 0 : 1;
}
