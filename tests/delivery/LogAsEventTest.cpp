/*
 * Sends a document file through LogAsEvent as journal records and checks the outcome in the
 * journal, in the log file and in the settings. settingsFor writes the document and gives the
 * delivery its own Time, LogEvent fills in the sizes or the ErrorText, and entriesOf finds the
 * records again by Date and Time and sorts them so that checkRecords can join their pieces. The
 * fixture's outside_ holds what a test may replace, such as the send call, the socket, the journal
 * files and the libraries, and has to be changed before the delivery starts. Two tests call
 * sendRecords and confirmRecords on their own, to build the journal files between the two steps.
 */
#include "delivery/LogAsEvent.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

#include <gtest/gtest.h>

#include "reader/Collector.h"
#include "support/DeliveryFiles.h"
#include "support/Files.h"
#include "delivery/EventRecord.h"
#include "support/TestJournal.h"
#include "log/CCommonLog.h"
#include "platform/DynamicLibrary.h"
#include "platform/EventLog.h"
#include "text/Utf.h"

namespace zv {
namespace {

using test::JournalEntry;

// Reads four bytes, lowest first: 00 C8 00 00 gives 0xC8 << 8 = 51200. The cast to unsigned char
// comes first because a negative char would be widened with ones and spoil the higher bytes. The
// caller makes sure that at + 3 lies inside the string.
std::uint32_t le32(const std::string& bytes, std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i)
        v |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    return v;
}

// The size of the stream the delivery makes of `document`.
std::size_t compressedSizeOf(const std::string& document) {
    std::unique_ptr<unsigned char[]> buffer;
    std::size_t length = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(document.data());
    // Uses the delivery's own compression, so the size found here is the one LogEvent must report
    // and split into records.
    EXPECT_TRUE(LogAsEvent::compressData(ZlibSource{}, bytes, document.size(), buffer, length));
    return length;
}

// A document whose compressed form needs exactly `records` records.
std::string documentForRecords(std::size_t records) {
    // A first guess of 1000 lines for each record, corrected below until the count fits.
    std::size_t lines = records * 1000;
    for (;;) {
        std::string doc = test::makeDocument(lines, static_cast<unsigned>(lines));
        const std::size_t count = static_cast<std::size_t>(eventRecordCount(compressedSizeOf(doc)));
        if (count == records)
            return doc;
        // Grows by about a twentieth but shrinks by only a fortieth, so the search does not swing
        // between the same two sizes: 1000 lines go up to 1051, and from there down to 1024. The
        // added 1 keeps small counts moving. The loop ends only on an exact match.
        lines = count < records ? lines + lines / 20 + 1 : lines - lines / 40 - 1;
    }
}

// Where the record of `level` from `origin` that begins with `text` starts
// in the log; npos when there is none. The module name is not looked at.
std::size_t findRecord(const std::string& log, const std::string& level, const std::string& origin,
                       const std::string& text) {
    // The origin and the text are searched as one piece, so the text has to follow its origin
    // directly. What stands between the level and the "!" is free.
    const std::string tail = "!" + origin + "| " + text;
    std::size_t at = 0;
    while (at < log.size()) {
        std::size_t end = log.find("\r\n", at);
        // A last line without its line end is still searched; at then passes the end of the log
        // and the loop stops.
        if (end == std::string::npos)
            end = log.size();
        const std::string line = log.substr(at, end - at);
        const std::size_t levelAt = line.find("[" + level + "] ");
        // Gives the start of the line rather than of the match, so that two results can be
        // compared to tell which record was written first.
        if (levelAt != std::string::npos && line.find(tail, levelAt) != std::string::npos)
            return at;
        at = end + 2;
    }
    return std::string::npos;
}

// Sends left until the one that fails; 0 lets every send through.
std::uint32_t g_failAt = 0;
int g_failError = 0;

// Stands in for sendmsg and fails one call: with g_failAt at 3, two calls pass and the third
// brings the count to 0 and returns -1 with errno set, as the real call would. The count then
// stays at 0, so later sends pass again.
ssize_t failingSend(int fd, const msghdr* message, int flags) {
    if (g_failAt != 0 && --g_failAt == 0) {
        errno = g_failError;
        return -1;
    }
    return ::sendmsg(fd, message, flags);
}

class LogAsEventTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(folder_.path().empty());
        useLog(LOG_LEVEL_INFORMATION);
    }

    void TearDown() override {
        g_Log.UseSettings(u"", LOG_LEVEL_OFF, CCommonLog::kDefaultMaxSize);
    }

    // The `record`-th record from now on fails with `error` without being
    // sent.
    void failRecord(std::uint32_t record, int error) {
        g_failAt = record;
        g_failError = error;
        // Only this test's outside_ gets the failing function, so a count left in the globals does
        // not reach a test that never calls failRecord.
        outside_.eventLog.send = &failingSend;
    }

    // May be called again within a test to change the threshold. The name is given without its
    // ending; the file is read back as ZvWBEMServer.log.
    void useLog(std::int32_t threshold) {
        g_Log.UseSettings(folder_.wide("ZvWBEMServer"), threshold, CCommonLog::kDefaultMaxSize);
    }

    std::string logText() const { return test::readLogText(folder_.path() / "ZvWBEMServer.log"); }

    // Settings of a run whose capture left `document`; each delivery of a
    // process gets its own Time so that its entries can be told apart.
    DumpConfig settingsFor(const std::string& document) {
        // Static, because the fixture is made anew for each test while the numbering has to go on
        // through the process.
        static int deliveries = 0;
        ++deliveries;
        test::writeBytes(folder_.path() / "ZvTarnwick.tmp", document);
        DumpConfig settings;
        settings.TempFileName = folder_.wide("ZvTarnwick.tmp");
        settings.QueryCount = 7;
        settings.InstanceCount = 123;
        settings.PropertyCount = 4567;
        settings.Date = u"03-05-13";
        const int pid = static_cast<int>(::getpid());
        char time[16];
        // Builds a valid clock time of eight characters from the process ID and the delivery's
        // number: process 12345 at its third delivery gets 09:34:03, from 12345 % 24 = 9 and 514 %
        // 60 = 34. Within one process the times repeat after 60 deliveries.
        std::snprintf(time, sizeof time, "%02d:%02d:%02d", pid % 24, pid / 24 % 60, deliveries % 60);
        settings.Time = fromUtf8(time);
        settings.RunId = DumpConfig::NewRunId();
        return settings;
    }

    // Looks up Date and Time cut to 63 characters, the length at which the records cut them, or a
    // longer Time would never be found. The result is sorted by record number for checkRecords.
    std::vector<JournalEntry> entriesOf(const DumpConfig& settings, std::size_t expected) {
        std::vector<JournalEntry> entries =
            test::readDelivery(toUtf8(settings.Date.substr(0, 63)), toUtf8(settings.Time.substr(0, 63)), expected);
        std::sort(entries.begin(), entries.end(), [](const JournalEntry& a, const JournalEntry& b) {
            // Compares numbers, not strings, as "10" would sort before "2".
            return std::stoul(a.at("STRING_7")) < std::stoul(b.at("STRING_7"));
        });
        return entries;
    }

    // Checks every record of a complete delivery and returns the joined pieces.
    std::string checkRecords(const DumpConfig& settings, const std::vector<JournalEntry>& entries) {
        // The count comes from the entries themselves, so callers check first that as many came
        // back as they expect. The entries must be in record order, because the n-th is compared
        // with number n.
        const std::size_t count = entries.size();
        std::string joined;
        for (std::size_t n = 1; n <= count; ++n) {
            SCOPED_TRACE("record " + std::to_string(n));
            const JournalEntry& e = entries[n - 1];
            EXPECT_EQ(e.at("STRING_1"), std::to_string(settings.UncompressedSize));
            EXPECT_EQ(e.at("STRING_2"), std::to_string(settings.CompressedSize));
            EXPECT_EQ(e.at("STRING_3"), "7");
            EXPECT_EQ(e.at("STRING_4"), "123");
            EXPECT_EQ(e.at("STRING_5"), "4567");
            EXPECT_EQ(e.at("STRING_6"), std::to_string(count));
            EXPECT_EQ(e.at("STRING_7"), std::to_string(n));
            EXPECT_EQ(e.at("EVENT_CATEGORY"), "1");
            EXPECT_EQ(e.at("RUN_ID"), toUtf8(settings.RunId));
            EXPECT_EQ(e.count("MESSAGE"), 1u);
            EXPECT_EQ(e.at("MESSAGE").find('\n'), std::string::npos);

            const std::string& data = e.at("DATA");
            // The length of a piece follows from the whole compressed size and the record's
            // number, so each record can be checked without its neighbours.
            const std::uint32_t piece = eventPieceLength(static_cast<std::uint64_t>(settings.CompressedSize), n);
            EXPECT_EQ(data.size(), 40u + piece);
            // The reads below use fixed offsets into the 40 header bytes, so a record of the wrong
            // size is reported above and then left out of the joined stream.
            if (data.size() != 40u + piece)
                continue;
            // The length 8 is given because the literal holds zero bytes; without it the string
            // would end after the first byte.
            EXPECT_EQ(data.substr(0, 8), std::string("\x28\x00\x57\x4E\x43\x46\x01\x00", 8));
            EXPECT_EQ(le32(data, 8), 51200u);
            // From here the header holds, in four bytes each, the length of this piece, the number
            // of records and this record's number, then eight characters each of Date and Time.
            // The piece itself begins at offset 40.
            EXPECT_EQ(le32(data, 12), piece);
            EXPECT_EQ(le32(data, 16), count);
            EXPECT_EQ(le32(data, 20), n);
            EXPECT_EQ(data.substr(24, 8), toUtf8(settings.Date.substr(0, 8)));
            EXPECT_EQ(data.substr(32, 8), toUtf8(settings.Time.substr(0, 8)));
            joined += data.substr(40);
        }
        return joined;
    }

    test::ScratchFolder folder_;
    // Made anew with the fixture, so a replaced library, socket or send function lasts for one
    // test only.
    DeliveryOutside outside_;
};

struct RoundTripCase {
    const char* name;
    std::size_t records;
};

class LogAsEventRoundTrip : public LogAsEventTest, public ::testing::WithParamInterface<RoundTripCase> {};

TEST_P(LogAsEventRoundTrip, JournalGivesBackTheDocument) {
    ZV_REQUIRE_TEST_JOURNAL();
    const std::string document = documentForRecords(GetParam().records);
    DumpConfig settings = settingsFor(document);

    // The delivery prints its size line to the standard error stream; it is caught here so that it
    // can be compared in full.
    testing::internal::CaptureStderr();
    const bool ok = LogAsEvent::LogEvent(settings, outside_);
    const std::string console = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(ok) << toUtf8(settings.ErrorText);

    EXPECT_EQ(settings.UncompressedSize, static_cast<std::int32_t>(document.size()));
    EXPECT_EQ(static_cast<std::size_t>(settings.CompressedSize), compressedSizeOf(document));
    // The percentage is a whole number with the rest dropped: 2345 of 12345 bytes gives 18, not
    // 19. The product is formed in 64 bits because a compressed size above 21474836 bytes times
    // 100 no longer fits in 32.
    const std::string figures = "Compressed size from " + std::to_string(document.size()) + " bytes to " +
                                std::to_string(settings.CompressedSize) + " bytes (" +
                                std::to_string(static_cast<std::int64_t>(settings.CompressedSize) * 100 /
                                               static_cast<std::int64_t>(document.size())) +
                                "%).";
    // The size line must be all that a successful delivery prints.
    EXPECT_EQ(console, figures + "\n");
    EXPECT_NE(findRecord(logText(), "Information", "LogAsEvent::LogEvent", figures), std::string::npos)
        << logText();
    EXPECT_EQ(test::readBytes(folder_.path() / "ZvTarnwick.tmp"), document);

    const std::vector<JournalEntry> entries = entriesOf(settings, GetParam().records);
    // Stops the test when records are missing, before their fields and the joined stream are
    // looked at.
    ASSERT_EQ(entries.size(), GetParam().records);
    for (const JournalEntry& e : entries) {
        EXPECT_EQ(e.at("PRIORITY"), "6");
        EXPECT_EQ(e.at("EVENT_TYPE"), "4");
        // The event ID is the code with the severity in its top bits: 0x40000000 for information
        // plus 1001 is 1073742825.
        EXPECT_EQ(e.at("EVENT_ID"), "1073742825");
        EXPECT_EQ(e.at("EVENT_CODE"), "1001");
        // The tenth string exists only when classes failed; otherwise the field is absent, not
        // empty.
        EXPECT_EQ(e.count("STRING_10"), 0u);
    }
    const std::string joined = checkRecords(settings, entries);
    EXPECT_EQ(joined.size(), static_cast<std::size_t>(settings.CompressedSize));
    // Compares inside EXPECT_TRUE so that a mismatch does not print two whole documents.
    EXPECT_TRUE(test::inflate(joined, document.size()) == document) << "inflated pieces differ from the document";
}

INSTANTIATE_TEST_SUITE_P(Documents, LogAsEventRoundTrip,
                         ::testing::Values(RoundTripCase{"OneRecord", 1}, RoundTripCase{"ThreeRecords", 3},
                                           RoundTripCase{"FiveRecords", 5}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(LogAsEventTest, FailedClassesMakeWarningsWithTenStrings) {
    ZV_REQUIRE_TEST_JOURNAL();
    const std::string document = documentForRecords(2);
    DumpConfig settings = settingsFor(document);
    // This flag, together with the list of classes, is the only difference from a plain delivery.
    // It has to turn every record of the delivery into a warning, not just the first.
    settings.HadFailures = true;
    settings.FailedClasses = u"  Zv_NoSuchClass\n  Zv_Bad\u00e9Values\n";
    ASSERT_TRUE(LogAsEvent::LogEvent(settings, outside_)) << toUtf8(settings.ErrorText);

    const std::vector<JournalEntry> entries = entriesOf(settings, 2);
    ASSERT_EQ(entries.size(), 2u);
    for (const JournalEntry& e : entries) {
        EXPECT_EQ(e.at("PRIORITY"), "4");
        EXPECT_EQ(e.at("EVENT_TYPE"), "2");
        // The severity bits for a warning are 0x80000000, and with code 1002 that makes
        // 2147484650.
        EXPECT_EQ(e.at("EVENT_ID"), "2147484650");
        EXPECT_EQ(e.at("EVENT_CODE"), "1002");
        EXPECT_EQ(e.at("STRING_10"), "  Zv_NoSuchClass\n  Zv_Bad\xC3\xA9Values\n");
        EXPECT_EQ(e.count("STRING_11"), 0u);
    }
    EXPECT_TRUE(test::inflate(checkRecords(settings, entries), document.size()) == document);
}

TEST_F(LogAsEventTest, LongStringsAreCut) {
    ZV_REQUIRE_TEST_JOURNAL();
    DumpConfig settings = settingsFor(test::makeDocument(10, 1));
    settings.HadFailures = true;
    std::u16string failed;
    // Builds a list of at least 1500 characters, well past the 1023 that a record keeps. It is
    // plain ASCII, so characters and bytes count the same.
    while (failed.size() < 1500)
        failed += u"  Zv_Class" + fromUtf8(std::to_string(failed.size())) + u"\n";
    settings.FailedClasses = failed;
    // Makes the Time 88 characters long. The filling goes behind the clock time, so the first
    // eight characters, which the header takes, still tell this delivery from others.
    settings.Time += std::u16string(80, u'x');
    ASSERT_TRUE(LogAsEvent::LogEvent(settings, outside_)) << toUtf8(settings.ErrorText);

    const std::vector<JournalEntry> entries = entriesOf(settings, 1);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].at("STRING_10"), toUtf8(failed.substr(0, 1023)));
    EXPECT_EQ(entries[0].at("STRING_9").size(), 63u);
    EXPECT_EQ(entries[0].at("DATA").substr(32, 8), toUtf8(settings.Time.substr(0, 8)));
}

TEST_F(LogAsEventTest, HeaderDateAndTimeAreInTheAnsiCodePage) {
    ZV_REQUIRE_TEST_JOURNAL();
    DumpConfig settings = settingsFor(test::makeDocument(10, 7));
    // Nine characters, one more than the header holds. The first and the seventh lie outside ASCII
    // and take one byte each in Windows-1252 but three and two in UTF-8, so the two encodings
    // cannot be mistaken for each other.
    settings.Date = u"\u20ac3-05-\u00e913";
    settings.Time = u"\u00ff" + settings.Time.substr(1);
    ASSERT_TRUE(LogAsEvent::LogEvent(settings, outside_)) << toUtf8(settings.ErrorText);

    const std::vector<JournalEntry> entries = entriesOf(settings, 1);
    ASSERT_EQ(entries.size(), 1u);
    // The string field keeps all nine characters in UTF-8. The literal is split because a
    // hexadecimal escape would otherwise take in the digits that follow it.
    EXPECT_EQ(entries[0].at("STRING_8"), "\xE2\x82\xAC" "3-05-\xC3\xA9" "13");
    const std::string& data = entries[0].at("DATA");
    ASSERT_GE(data.size(), 40u);
    // The header has 80 for the euro sign and E9 for the accented letter and ends after eight
    // characters, so the last 3 of the Date is gone.
    EXPECT_EQ(data.substr(24, 8), std::string("\x80" "3-05-\xE9" "1"));
    EXPECT_EQ(data.substr(32, 8), "\xFF" + toUtf8(settings.Time.substr(1, 7)));
}

TEST_F(LogAsEventTest, WriteFailureKeepsTheRecordsBefore) {
    ZV_REQUIRE_TEST_JOURNAL();
    const std::string document = documentForRecords(5);
    DumpConfig settings = settingsFor(document);
    // The first two of the five records go out and the third fails. EIO is 5 on Linux, which gives
    // the error=0x00000005 in the message.
    failRecord(3, EIO);
    EXPECT_FALSE(LogAsEvent::LogEvent(settings, outside_));
    EXPECT_EQ(settings.ErrorText, u"Failed to log event, error=0x00000005.");
    EXPECT_NE(findRecord(logText(), "Error", "LogAsEvent::LogEvent", "Failed to log event, error=0x00000005."),
              std::string::npos)
        << logText();
    EXPECT_EQ(test::readBytes(folder_.path() / "ZvTarnwick.tmp"), document);

    const std::vector<JournalEntry> entries = entriesOf(settings, 2);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].at("STRING_7"), "1");
    EXPECT_EQ(entries[1].at("STRING_7"), "2");
    // The records already sent still announce five, so a reader can see that the delivery is
    // incomplete.
    EXPECT_EQ(entries[0].at("STRING_6"), "5");
}

// Records that never reach the journal's files: sent to a socket that
// takes them and keeps them, while the real journal is read back.
TEST_F(LogAsEventTest, RecordsMissingFromTheJournalFailTheDelivery) {
    ZV_REQUIRE_TEST_JOURNAL();
    const test::StandInJournal swallow((folder_.path() / "swallow.socket").string());
    ASSERT_TRUE(swallow.bound());
    // Only the socket is replaced. The journal files stay as they were, so the check after sending
    // searches the real journal and finds none of the records.
    outside_.eventLog.endpoint = folder_.wide("swallow.socket");

    const std::string document = documentForRecords(2);
    DumpConfig settings = settingsFor(document);
    EXPECT_FALSE(LogAsEvent::LogEvent(settings, outside_));
    EXPECT_EQ(toUtf8(settings.ErrorText), "Failed to confirm event records, found=0 of 2.");
    EXPECT_NE(findRecord(logText(), "Error", "LogAsEvent::LogEvent", "Failed to confirm event records, found=0 of 2."),
              std::string::npos);
    // The journal could be read and the records were not in it, which is a failure. A reason is
    // given only where the journal could not be read at all.
    EXPECT_EQ(settings.UnconfirmedReason, u"");
    EXPECT_EQ(test::readBytes(folder_.path() / "ZvTarnwick.tmp"), document);
}

// The journal as it may be read back while it rotates: the first records
// at one look, the last at the next, never all at once. Only a look that
// holds every record confirms a delivery.
TEST_F(LogAsEventTest, RecordsNeverAllThereAtOnceFailTheDelivery) {
    ZV_REQUIRE_TEST_JOURNAL();
    const test::StandInJournal catcher((folder_.path() / "catch.socket").string());
    ASSERT_TRUE(catcher.bound());
    outside_.eventLog.endpoint = folder_.wide("catch.socket");
    const std::filesystem::path journal = folder_.path() / "journal";
    // The folder does not exist yet; it is made further down, once the records have been caught
    // and turned into journal files.
    outside_.eventLog.files = fromUtf8(journal.string());
    DumpConfig settings = settingsFor(documentForRecords(3));
    // The same event source serves both the sending and the confirming, so it has to live through
    // both calls.
    platform::EventSource source(outside_.eventLog);
    std::uint32_t count = 0;
    ASSERT_TRUE(LogAsEvent::sendRecords(settings, outside_.zlib, source, count)) << toUtf8(settings.ErrorText);
    ASSERT_EQ(count, 3u);

    // A datagram of the native protocol is an entry of the export format
    // without the fields the journal adds.
    std::string boot = test::readBytes("/proc/sys/kernel/random/boot_id");
    // The kernel writes the boot ID with dashes and a line end, the journal as 32 bare hexadecimal
    // digits.
    std::erase_if(boot, [](char c) { return c == '-' || c == '\n'; });
    std::vector<std::string> streams(2);
    for (std::uint32_t n = 1; n <= count; ++n) {
        const std::string datagram = catcher.receive();
        ASSERT_FALSE(datagram.empty());
        // Record 1 goes into the first file, records 2 and 3 into the second. Adding n to the
        // timestamp gives each entry a time of its own.
        streams[n == 1 ? 0 : 1] += "__REALTIME_TIMESTAMP=" + std::to_string(1798079400000000ull + n) + "\n_PID=" +
                                   std::to_string(::getpid()) + "\n_BOOT_ID=" + boot + "\n" + datagram + "\n";
    }
    std::filesystem::create_directories(journal);
    ASSERT_EQ(test::writeJournalFile((journal / "first.journal").string(), streams[0]), "");
    ASSERT_EQ(test::writeJournalFile((folder_.path() / "last.journal").string(), streams[1]), "");

    // Changes the files 300 milliseconds into the check, so the result depends on confirmRecords
    // looking more than once. The second file was written outside the journal folder and is moved
    // in by a rename, so no look meets it half written.
    std::thread rotation([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        std::filesystem::rename(folder_.path() / "last.journal", journal / "last.journal");
        std::filesystem::remove(journal / "first.journal");
    });
    const bool confirmed = LogAsEvent::confirmRecords(settings, source, count);
    // Joined before anything is checked, as a std::thread destroyed while still joinable ends the
    // process.
    rotation.join();
    EXPECT_FALSE(confirmed);
    // Two is what the later look holds, records 2 and 3. Adding up the looks would have given
    // three and confirmed the delivery.
    EXPECT_EQ(toUtf8(settings.ErrorText), "Failed to confirm event records, found=2 of 3.");
}

// The records of one delivery are of one boot: this process's own where
// the journal names it, else the one boot they share (inside
// systemd-nspawn the journal writes the container's boot ID, while a
// service whose /proc/sys is remounted reads the kernel's).
TEST_F(LogAsEventTest, RecordsCountOfOneBootOnly) {
    ZV_REQUIRE_TEST_JOURNAL();
    std::string own = test::readBytes("/proc/sys/kernel/random/boot_id");
    std::erase_if(own, [](char c) { return c == '-' || c == '\n'; });
    // Any 32 hexadecimal digits will do, as long as they differ from the boot ID of the running
    // kernel.
    const std::string other = "0123456789abcdef0123456789abcdef";
    struct Case {
        const char* name;
        std::array<const std::string*, 3> boots;
        const char* error;
    };
    // An empty error means that the delivery must be confirmed. In the last case two records name
    // this process's boot, so the third does not count and 2 of 3 are found.
    const Case cases[] = {
        {"own boot", {&own, &own, &own}, ""},
        {"one boot the journal names", {&other, &other, &other}, ""},
        {"a record of another boot", {&own, &own, &other}, "Failed to confirm event records, found=2 of 3."},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own socket and journal folder, since a second bind to the same path
        // would fail and the files of the case before would be read along.
        const std::string socket = "catch" + std::to_string(++n) + ".socket";
        const test::StandInJournal catcher((folder_.path() / socket).string());
        ASSERT_TRUE(catcher.bound());
        outside_.eventLog.endpoint = folder_.wide(socket);
        const std::filesystem::path journal = folder_.path() / ("journal" + std::to_string(n));
        outside_.eventLog.files = fromUtf8(journal.string());
        DumpConfig settings = settingsFor(documentForRecords(3));
        platform::EventSource source(outside_.eventLog);
        std::uint32_t count = 0;
        ASSERT_TRUE(LogAsEvent::sendRecords(settings, outside_.zlib, source, count)) << toUtf8(settings.ErrorText);
        ASSERT_EQ(count, 3u);
        std::string stream;
        for (std::uint32_t record = 1; record <= count; ++record) {
            const std::string datagram = catcher.receive();
            ASSERT_FALSE(datagram.empty());
            // Each entry carries this process's ID and the boot ID its case sets for it; the rest
            // is the datagram as it was sent.
            stream += "__REALTIME_TIMESTAMP=" + std::to_string(1798079400000000ull + record) + "\n_PID=" +
                      std::to_string(::getpid()) + "\n_BOOT_ID=" + *c.boots[record - 1] + "\n" + datagram + "\n";
        }
        std::filesystem::create_directories(journal);
        ASSERT_EQ(test::writeJournalFile((journal / "system.journal").string(), stream), "");
        EXPECT_EQ(LogAsEvent::confirmRecords(settings, source, count), *c.error == '\0');
        EXPECT_EQ(toUtf8(settings.ErrorText), c.error);
    }
}

// Where no journal file can be read, the delivery stands as sent and says
// why it could not be confirmed.
TEST_F(LogAsEventTest, UnreadableJournalLeavesTheDeliveryUnconfirmed) {
    ZV_REQUIRE_TEST_JOURNAL();
    // An existing but empty folder: there is nothing to read, which is different from a journal
    // that lacks the records.
    std::filesystem::create_directories(folder_.path() / "no-files");
    outside_.eventLog.files = folder_.wide("no-files");
    DumpConfig settings = settingsFor(test::makeDocument(100, 2));
    ASSERT_TRUE(LogAsEvent::LogEvent(settings, outside_)) << toUtf8(settings.ErrorText);
    EXPECT_EQ(settings.UnconfirmedReason, u"no journal file of this machine can be read");
    EXPECT_NE(findRecord(logText(), "Warning", "LogAsEvent::LogEvent",
                         "Event records were sent but could not be confirmed: no journal file of this machine can be "
                         "read."),
              std::string::npos);
    // Read through the test journal itself and not through outside_, whose file folder is empty.
    EXPECT_EQ(entriesOf(settings, 1).size(), 1u) << "the records were sent all the same";
}

// No socket, or one left behind by a journal that stopped: the message
// of the event source, and where no journal runs.
TEST_F(LogAsEventTest, NoJournalFailsAtTheEventSource) {
    const std::string document = test::makeDocument(100, 2);
    std::filesystem::create_directories(folder_.path() / "stopped");
    const std::string stopped = (folder_.path() / "stopped/socket").string();
    {
        const int s = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(s, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", stopped.c_str());
        // Binding creates the socket file and closing does not remove it, so the path stays behind
        // with nobody listening.
        ASSERT_EQ(::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << errno;
        ::close(s);
    }
    // The two paths fail differently in the system, one for a missing file and one for a refused
    // connection, but must lead to the same messages.
    for (const std::string& socket : {(folder_.path() / "no-journal/socket").string(), stopped}) {
        SCOPED_TRACE(socket);
        DumpConfig settings = settingsFor(document);
        outside_.eventLog.endpoint = fromUtf8(socket);
        EXPECT_FALSE(LogAsEvent::LogEvent(settings, outside_));
        const std::string message = "Failed to get event source. If this is remote operation please specify a user "
                                    "account that has administrator right to both local and remote systems (ex. "
                                    "domain administrators).";
        EXPECT_EQ(toUtf8(settings.ErrorText), message);
        EXPECT_EQ(toUtf8(settings.EventLogNotRunning), "No journal is running at " + socket + ".");
        EXPECT_TRUE(settings.EventLogLibraryFailure.empty());
        EXPECT_NE(findRecord(logText(), "Error", "LogAsEvent::LogEvent", message), std::string::npos);
        EXPECT_EQ(logText().find("No journal is running"), std::string::npos) << "the log keeps its one record";
        // The sizes are already set when the event source fails, because the document is
        // compressed before the source is opened.
        EXPECT_EQ(settings.UncompressedSize, static_cast<std::int32_t>(document.size()));
        EXPECT_GT(settings.CompressedSize, 0);
        EXPECT_EQ(test::readBytes(folder_.path() / "ZvTarnwick.tmp"), document);
    }
}

TEST_F(LogAsEventTest, MissingJournalLibraryFailsAtTheEventSourceWithTheReason) {
    const std::string document = test::makeDocument(100, 8);
    DumpConfig settings = settingsFor(document);
    // The loader finds no library of this name; the failure has to name it, so that the reason can
    // be told from a journal that is not running.
    outside_.eventLog.library = u"libzv-no-such-systemd.so.0";
    testing::internal::CaptureStderr();
    const bool ok = LogAsEvent::LogEvent(settings, outside_);
    testing::internal::GetCapturedStderr();
    // Put back to the default because the second half of the test delivers with the same outside_.
    outside_.eventLog.library = platform::EventLogSystem{}.library;
    EXPECT_FALSE(ok);
    EXPECT_EQ(settings.ErrorText.rfind(u"Failed to get event source.", 0), 0u) << toUtf8(settings.ErrorText);
    EXPECT_NE(settings.EventLogLibraryFailure.find(u"libzv-no-such-systemd.so.0"), std::u16string::npos)
        << toUtf8(settings.EventLogLibraryFailure);
    EXPECT_EQ(test::readBytes(folder_.path() / "ZvTarnwick.tmp"), document);

    // Loaded again, the journal takes records as before.
    if (test::testJournalUnavailable().empty()) {
        DumpConfig again = settingsFor(document);
        EXPECT_TRUE(LogAsEvent::LogEvent(again, outside_)) << toUtf8(again.ErrorText);
        EXPECT_TRUE(again.EventLogLibraryFailure.empty());
    }
}

TEST_F(LogAsEventTest, RemoteServerIsNoEventSource) {
    DumpConfig settings = settingsFor(test::makeDocument(10, 3));
    // The ending .invalid is reserved and never names a real host, so the outcome does not depend
    // on the network.
    settings.ServerName = u"zv-remote-server.invalid";
    EXPECT_FALSE(LogAsEvent::LogEvent(settings, outside_));
    EXPECT_EQ(settings.ErrorText.rfind(u"Failed to get event source.", 0), 0u);
}

TEST_F(LogAsEventTest, MissingDocumentFailsToOpen) {
    DumpConfig settings = settingsFor("x");
    // settingsFor has written a document, but the name now points to a file that does not exist.
    settings.TempFileName = folder_.wide("missing.tmp");
    EXPECT_FALSE(LogAsEvent::LogEvent(settings, outside_));
    EXPECT_EQ(settings.ErrorText, u"Failed to open, file=" + settings.TempFileName + u".");
}

TEST_F(LogAsEventTest, EmptyDocumentFailsToMap) {
    DumpConfig settings = settingsFor("");
    // A file of length 0 opens, but mmap refuses an empty mapping, so the failure comes at this
    // step and not at compression.
    EXPECT_FALSE(LogAsEvent::LogEvent(settings, outside_));
    EXPECT_EQ(settings.ErrorText, u"Failed to map, file=" + settings.TempFileName + u".");
    EXPECT_NE(findRecord(logText(), "Error", "LogAsEvent::LogEvent", "Failed to map, file="), std::string::npos);
    EXPECT_EQ(settings.UncompressedSize, 0);
}

// The mended limit: a size the records cannot carry is refused, not cut.
TEST_F(LogAsEventTest, DocumentBeyondSignedSizesFailsToCompress) {
    DumpConfig settings = settingsFor("");
    const std::string path = toUtf8(settings.TempFileName);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // One byte more than a signed 32-bit size can hold, 2147483647. Extending the file this way
    // leaves a hole, so on common file systems the two gigabytes take up no room on the disk.
    ASSERT_EQ(::ftruncate(fd, off_t{2147483648}), 0);
    ::close(fd);
    // Lets the Verbose records of compressData into the log, so that their absence below means
    // something.
    useLog(LOG_LEVEL_VERBOSE);
    EXPECT_FALSE(LogAsEvent::LogEvent(settings, outside_));
    EXPECT_EQ(settings.ErrorText, u"Failed to compress, file=" + settings.TempFileName + u".");
    const std::string log = logText();
    EXPECT_NE(findRecord(log, "Error", "LogAsEvent::LogEvent", "Document too large for the event records, "
                       "size=2147483648 bytes, largest=2147483647 bytes."),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("LogAsEvent::compressData"), std::string::npos) << "compression must not start";
    EXPECT_EQ(settings.UncompressedSize, 0);
}

struct ZlibCase {
    const char* name;
    const char16_t* replacement;
    std::int32_t threshold;
    const char* verbose; // empty: no Verbose record expected
};

class LogAsEventZlib : public LogAsEventTest, public ::testing::WithParamInterface<ZlibCase> {};

TEST_P(LogAsEventZlib, MissingZlibFailsToCompress) {
    const ZlibCase& c = GetParam();
    useLog(c.threshold);
    // The library is replaced by name only, so the failure arises in the real loading code.
    outside_.zlib.library = c.replacement;
    DumpConfig settings = settingsFor(test::makeDocument(10, 4));
    EXPECT_FALSE(LogAsEvent::LogEvent(settings, outside_));
    EXPECT_EQ(settings.ErrorText, u"Failed to compress, file=" + settings.TempFileName + u".");

    const std::string log = logText();
    const std::size_t error = findRecord(log, "Error", "LogAsEvent::LogEvent", "Failed to compress, file=");
    EXPECT_NE(error, std::string::npos) << log;
    // With an empty verbose text this result is not used; the check then is that the log has no
    // Verbose record at all.
    const std::size_t verbose = findRecord(log, "Verbose", "LogAsEvent::compressData", c.verbose);
    if (*c.verbose == '\0') {
        EXPECT_EQ(log.find("[Verbose]"), std::string::npos) << log;
    } else {
        EXPECT_NE(verbose, std::string::npos) << log;
        // The cause has to stand before the error it leads to.
        EXPECT_LT(verbose, error);
    }
}

// Debug lets Verbose records through and Information holds them back. The maths library loads
// without trouble but has no compressBound, which leads to the second message, about the function
// and not the library.
INSTANTIATE_TEST_SUITE_P(
    Libraries, LogAsEventZlib,
    ::testing::Values(ZlibCase{"NoLibraryVerbose", u"libzv-no-such-zlib.so.1", LOG_LEVEL_VERBOSE,
                               "Failed to get handle to Zlib Library, error=0x"},
                      ZlibCase{"NoLibraryDebug", u"libzv-no-such-zlib.so.1", LOG_LEVEL_DEBUG,
                               "Failed to get handle to Zlib Library, error=0x"},
                      ZlibCase{"NoLibraryInformation", u"libzv-no-such-zlib.so.1", LOG_LEVEL_INFORMATION, ""},
                      ZlibCase{"NoCompressBound", u"libm.so.6", LOG_LEVEL_VERBOSE,
                               "Failed to get addres of compressBound, error=0x"}),
    [](const auto& param) { return std::string(param.param.name); });

// Where this process still holds `file` open or mapped; empty when nowhere.
std::string holdersOf(const std::filesystem::path& file) {
    // The entries under /proc show resolved paths, so symbolic links in the folder's own path have
    // to be resolved before comparing.
    const std::string target = std::filesystem::weakly_canonical(file).string();
    std::string found;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
        // A descriptor may be gone by the time its link is read. The error is then swallowed and
        // the empty path matches nothing.
        std::error_code error;
        if (std::filesystem::read_symlink(fd.path(), error).string() == target)
            found += "descriptor " + fd.path().filename().string() + "\n";
    }
    std::ifstream maps("/proc/self/maps");
    // A line of the maps file ends with the path of the mapped file, so only its end is compared;
    // the addresses and flags before it vary.
    for (std::string line; std::getline(maps, line);)
        if (line.size() >= target.size() && line.compare(line.size() - target.size(), target.size(), target) == 0)
            found += "mapping " + line + "\n";
    return found;
}

// The ways a delivery can end, each leaving LogEvent at a different step while the document may be
// open or mapped.
enum class DeliveryPath { Delivered, EmptyDocument, TooLarge, NoZlib, NoJournal, WriteFails };

struct ReleaseCase {
    const char* name;
    DeliveryPath path;
    bool needsJournal;
};

class LogAsEventRelease : public LogAsEventTest, public ::testing::WithParamInterface<ReleaseCase> {};

TEST_P(LogAsEventRelease, DocumentFileIsNeitherOpenNorMappedAfterwards) {
    const ReleaseCase& c = GetParam();
    if (c.needsJournal)
        ZV_REQUIRE_TEST_JOURNAL();
    // The case with a failing write needs at least two records, since it is the second that fails;
    // 50 lines might fit in one and be delivered. The empty and the oversized case both start from
    // an empty file.
    DumpConfig settings = settingsFor(c.path == DeliveryPath::EmptyDocument || c.path == DeliveryPath::TooLarge
                                          ? std::string()
                                          : test::makeDocument(c.path == DeliveryPath::WriteFails ? 60000 : 50, 6));
    const std::filesystem::path document = folder_.path() / "ZvTarnwick.tmp";
    switch (c.path) {
    case DeliveryPath::TooLarge: {
        // Opened and closed here before the delivery, so that this descriptor is not found
        // afterwards.
        const int fd = ::open(document.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, off_t{2147483648}), 0);
        ::close(fd);
        break;
    }
    case DeliveryPath::NoZlib:
        outside_.zlib.library = u"libzv-no-such-zlib.so.1";
        break;
    case DeliveryPath::NoJournal:
        outside_.eventLog.endpoint = folder_.wide("no-journal/socket");
        break;
    case DeliveryPath::WriteFails:
        failRecord(2, EIO);
        break;
    default:
        break;
    }
    testing::internal::CaptureStderr();
    const bool ok = LogAsEvent::LogEvent(settings, outside_);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(ok, c.path == DeliveryPath::Delivered) << toUtf8(settings.ErrorText);
    // Checked after success and failure alike: each way out of LogEvent has to close the file and
    // undo the mapping.
    EXPECT_EQ(holdersOf(document), "");
}

// Only the cases that really send records need the journal. The others stop before that or use a
// socket path that does not exist.
INSTANTIATE_TEST_SUITE_P(
    Paths, LogAsEventRelease,
    ::testing::Values(ReleaseCase{"Delivered", DeliveryPath::Delivered, true},
                      ReleaseCase{"EmptyDocument", DeliveryPath::EmptyDocument, false},
                      ReleaseCase{"TooLarge", DeliveryPath::TooLarge, false},
                      ReleaseCase{"NoZlib", DeliveryPath::NoZlib, false},
                      ReleaseCase{"NoJournal", DeliveryPath::NoJournal, false},
                      ReleaseCase{"WriteFails", DeliveryPath::WriteFails, true}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(LogAsEventCompress, GivesAZlibStream) {
    const std::string document = test::makeDocument(500, 5);
    std::unique_ptr<unsigned char[]> buffer;
    std::size_t length = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(document.data());
    ASSERT_TRUE(LogAsEvent::compressData(ZlibSource{}, bytes, document.size(), buffer, length));
    ASSERT_NE(buffer, nullptr);
    // The length says where the stream ends; the buffer itself does not carry its size.
    const std::string stream(reinterpret_cast<const char*>(buffer.get()), length);
    EXPECT_EQ(static_cast<unsigned char>(stream[0]), 0x78); // level 9 header: 78 DA
    EXPECT_EQ(static_cast<unsigned char>(stream[1]), 0xDA);
    EXPECT_TRUE(test::inflate(stream, document.size()) == document);
}

} // namespace
} // namespace zv
