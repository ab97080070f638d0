// A snapshot's time on its host's clock, as a user in another zone reads
// it: a document written in Tokyo and read by a reader on UTC keeps its
// instant (taken_at) and its host's own time (taken_local) in load, rows
// and diff; without the host's offset in the document, a document file is
// read on the reader's clock and a delivery keeps the offset its records
// tell; --since takes the instant, whatever the clock.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "reader/ReaderRun.h"
#include "reader/SnapshotDocuments.h"
#include "reader/SyntheticDelivery.h"
#include "reader/SyntheticFleet.h"
#include "support/Files.h"
#include "support/RunProcess.h"
#include "support/TempFolder.h"

namespace zv::test {
namespace {

constexpr const char* kSqlite = "/usr/bin/sqlite3";
// 2026-01-03T19:19:20Z, 04:19:20 of the next day in Tokyo.
constexpr std::uint64_t kTaken = 1767467960000000;

// The document's own header names the file it was written as.
std::string named(std::string document, const std::string& stamp) {
    const std::string header = "ZvTarnwick-20260102-030405.xml";
    document.replace(document.find(header), header.size(), "ZvTarnwick-" + stamp + ".xml");
    return document;
}

std::string tokyoDocument(std::uint64_t takenAt, const std::string& version) {
    FleetSnapshot s;
    s.host = "tokyo";
    s.takenAt = takenAt;
    s.zoneMinutes = 540;
    s.packages = {{"zvlib", version}};
    return fleetDocument(s);
}

// A document of its computer system alone: no operating system tells the
// host's clock.
std::string documentWithoutClock() {
    return cimDocument(cimInstance("ZVX_ComputerSystem", "\\\\lima\\root\\ZVX:ZVX_ComputerSystem.Name=\"lima\"",
                                   cimProperty("Name", "string", "lima")));
}

ProcessResult readIn(const std::string& zone, const std::vector<std::string>& arguments,
                     const std::string& input = {}) {
    RunOptions options;
    options.environment = {{"TZ", zone}};
    options.standardInput = input;
    std::vector<std::string> argv{readerPath()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return runProcess(argv, options);
}

class HostClock : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(kSqlite))
            GTEST_SKIP() << "needs sqlite3";
        std::filesystem::create_directories(folder.file("old"));
        std::filesystem::create_directories(folder.file("new"));
        writeBytes(older, named(tokyoDocument(kTaken - 3600000000, "1.0"), "20260104-031920"));
        writeBytes(tokyo, named(tokyoDocument(kTaken, "1.1"), "20260104-041920"));
        writeBytes(lima, documentWithoutClock());
    }

    TempFolder folder;
    std::string older = folder.file("old/ZvTarnwick-20260104-031920.xml");
    std::string tokyo = folder.file("new/ZvTarnwick-20260104-041920.xml");
    std::string lima = folder.file("ZvTarnwick-20260104-041920.xml");
    std::string db = folder.file("s.sqlite");
};

TEST_F(HostClock, ADocumentKeepsItsHostsTimeAndInstantWhereverItIsRead) {
    // Lima's has no clock of its own: read on the reader's, five hours west.
    for (const std::string& document : {tokyo, lima}) {
        const ProcessResult load = readIn(document == lima ? "EST5" : "UTC", {"--document", document, "load", "--sqlite", db});
        ASSERT_EQ(load.exitCode, 0) << load.err;
    }
    EXPECT_EQ(sqliteQuery(db, "SELECT h.host_name, s.taken_at, s.taken_at_utc, s.taken_local FROM snapshot s "
                              "JOIN host h USING (host_id) ORDER BY h.host_name;"),
              "lima|1767518360000000|2026-01-04T09:19:20.000000Z|2026-01-04T04:19:20-05:00\n"
              "tokyo|1767467960000000|2026-01-03T19:19:20.000000Z|2026-01-04T04:19:20+09:00\n");

    const ProcessResult rows = readIn("UTC", {"--document", tokyo, "rows"});
    ASSERT_EQ(rows.exitCode, 0) << rows.err;
    EXPECT_EQ(rows.out.substr(0, rows.out.find(",\"class\"")),
              "{\"host\":\"tokyo\",\"machine_id\":\"\",\"run_id\":\"ZvTarnwick-20260104-041920.xml\",\"taken_at\":\"2026-01-03T19:19:20.000000Z\","
                  "\"taken_local\":\"2026-01-04T04:19:20+09:00\"");

    const ProcessResult diff = readIn("UTC", {"diff", older, tokyo});
    EXPECT_EQ(diff.exitCode, 4) << diff.err;
    EXPECT_NE(diff.out.find("old: tokyo 2026-01-04T03:19:20+09:00 "), std::string::npos) << diff.out;
    EXPECT_NE(diff.out.find("new: tokyo 2026-01-04T04:19:20+09:00 "), std::string::npos) << diff.out;
}

// The instant decides, not the name's clock: read as UTC, Tokyo's name
// would lie nine hours later.
TEST_F(HostClock, SinceAndUntilTakeTheDocumentsInstant) {
    struct Case {
        std::vector<std::string> bounds;
        bool taken;
    };
    const Case cases[] = {
        {{"--since", "2026-01-03T19:19:20Z", "--until", "2026-01-03T19:19:20Z"}, true},
        {{"--since", "2026-01-04 04:19:20+09:00"}, true},
        {{"--since", "2026-01-04T04:00:00Z"}, false},
        {{"--until", "2026-01-03T19:19:19Z"}, false},
        {{"--until", "2026-01-03 20:00"}, true}, // the reader's zone, UTC
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments{"--document", tokyo};
        arguments.insert(arguments.end(), c.bounds.begin(), c.bounds.end());
        arguments.push_back("rows");
        const ProcessResult r = readIn("UTC", arguments);
        EXPECT_EQ(r.exitCode, 0) << c.bounds[1] << ": " << r.err;
        EXPECT_EQ(r.out.empty(), !c.taken) << c.bounds[1];
        EXPECT_EQ(r.err, "") << c.bounds[1];
    }
}

// A delivery's instant is its records'; its host's time that instant on the
// document's clock, else on the clock its records tell.
TEST_F(HostClock, ADeliveryTakesItsOffsetFromItsDocumentElseFromItsRecords) {
    SyntheticRun withClock;
    withClock.document = tokyoDocument(kTaken, "1.1");
    withClock.hostname = "tokyo";
    withClock.runId = std::string(32, 'a');
    withClock.date = "12-24-26"; // the records' clock says UTC: the document's wins
    withClock.time = "02:30:00";
    withClock.realtime = kTaken;
    SyntheticRun withoutClock;
    withoutClock.document = documentWithoutClock();
    withoutClock.hostname = "kolkata";
    withoutClock.runId = std::string(32, 'b');
    withoutClock.date = "01-04-26";
    withoutClock.time = "00:49:18"; // +05:30, two seconds before its record
    withoutClock.realtime = kTaken;
    const std::string stream = folder.file("stream");
    writeBytes(stream, exportStream(deliveryEntries(withClock)) + exportStream(deliveryEntries(withoutClock)));
    const ProcessResult load = readIn("EST5", {"-", "load", "--sqlite", db}, stream);
    ASSERT_EQ(load.exitCode, 0) << load.err;
    EXPECT_EQ(sqliteQuery(db, "SELECT h.host_name, s.taken_at, s.taken_local FROM snapshot s "
                              "JOIN host h USING (host_id) ORDER BY h.host_name;"),
              "kolkata|1767467960000000|2026-01-04T00:49:20+05:30\n"
              "tokyo|1767467960000000|2026-01-04T04:19:20+09:00\n");
}

} // namespace
} // namespace zv::test
