// The real binary delivering to the private test journal, read back as a
// reader would: the entries of one run ordered by record number, their
// pieces joined and inflated.

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/DeliveryFiles.h"
#include "support/TestJournal.h"
#include "support/Files.h"
#include "support/LogRecords.h"
#include "support/ProgramRun.h"
#include "text/Utf.h"

namespace zv {
namespace {

using test::JournalEntry;
using test::ProcessResult;
using test::ProgramSandbox;

// Date and Time of the run ("mm-dd-yy", "hh:mm:ss"), from the time stamp of
// the file names it logged.
bool runStamp(const ProgramSandbox& sandbox, std::string& date, std::string& time) {
    // The whole log is searched as text, so the stamp can come from whichever record names such a
    // file first.
    const std::string log = test::readLogText(sandbox.logPath());
    // The fixed "20" stays out of the groups, so m[1] is a two-digit year.
    // ZvTarnwick-20260314-091503.xml gives date "03-14-26" and time "09:15:03"; the optional last
    // group lets a name with an extra suffix match too.
    static const std::regex stamp("ZvTarnwick-20([0-9]{2})([0-9]{2})([0-9]{2})-([0-9]{2})([0-9]{2})([0-9]{2})(-[0-9a-z]+)?\\.xml");
    std::smatch m;
    // On false, date and time keep what they held, so the tests assert the result before they look
    // up a delivery with them.
    if (!std::regex_search(log, m, stamp))
        return false;
    date = m[2].str() + "-" + m[3].str() + "-" + m[1].str();
    time = m[4].str() + ":" + m[5].str() + ":" + m[6].str();
    return true;
}

// The records the entry itself wrote, in order.
std::vector<std::string> entryRecords(const ProgramSandbox& sandbox) {
    std::vector<std::string> records;
    for (const test::LogRecord& r : test::parseLogRecords(test::readUtf16Le(sandbox.logPath()))) {
        // The time stamp is cut off so that a record can be compared with fixed text.
        const std::string line = toUtf8(r.withoutStamp());
        // Records of other sources, such as the DumpConfig ones, are dropped here. What remains is
        // compared as a whole list, so an extra, missing or reordered record of these two sources
        // fails a test.
        if (line.find("!wmain|") != std::string::npos || line.find("!Tarnwick::release|") != std::string::npos)
            records.push_back(line);
    }
    return records;
}

// Takes its entries by value because the sort reorders them; the caller's list keeps the order it
// was read in.
std::string joinPieces(std::vector<JournalEntry> entries) {
    std::sort(entries.begin(), entries.end(), [](const JournalEntry& a, const JournalEntry& b) {
        // Compared as numbers, since as text "10" would come before "2" and the joined stream
        // would not inflate. A missing or non-numeric field throws and fails the test.
        return std::stoul(a.at("STRING_7")) < std::stoul(b.at("STRING_7"));
    });
    std::string joined;
    // The first 40 characters of each DATA field are not part of the compressed stream and are cut
    // off before joining. A field shorter than 40 makes substr throw; exactly 40 adds nothing.
    for (const JournalEntry& e : entries)
        joined += e.at("DATA").substr(40);
    return joined;
}

// googletest builds a new fixture object for each test, so each one has its own sandbox, and with
// it its own log and temporary folder.
class EventLogEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ZV_REQUIRE_TEST_JOURNAL();
        // Has to come before the run, because the entries are read back from the test journal
        // afterwards.
        sandbox_.useTestJournal();
        // Only the path is set here; each test writes the class names it needs into the file
        // before it runs the program.
        list_ = sandbox_.folder().file("list.cfg");
    }

    ProgramSandbox sandbox_;
    std::string list_;
};

TEST_F(EventLogEndToEnd, DefaultModeStoresTheDocumentAndDeletesTheFile) {
    test::writeBytes(list_, "ZVX_OperatingSystem\nZVX_ComputerSystem\n");
    // No /LogMode is given, so this run takes the default. The /Output argument is there to show
    // that this mode ignores it: never.xml must not exist afterwards.
    const ProcessResult r = sandbox_.run({"/Config:" + list_, "/Output:" + sandbox_.folder().file("never.xml")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(r.err.ends_with(").\nSaved to 'Zv Tarnwick' event log.")) << r.err;
    EXPECT_TRUE(r.out.empty());
    EXPECT_TRUE(std::filesystem::is_empty(sandbox_.tempPath())) << "the document is deleted once delivered";
    EXPECT_FALSE(std::filesystem::exists(sandbox_.folder().file("never.xml")));
    EXPECT_EQ(entryRecords(sandbox_),
              (std::vector<std::string>{
                  "[Information] ZvTarnwick.exe!wmain| Saved to Zv Tarnwick event log.",
                  "[Information] ZvTarnwick.exe!Tarnwick::release| Released Wbem communication resources"}));

    std::string date, time;
    ASSERT_TRUE(runStamp(sandbox_, date, time));
    // The stamp from the log and the process id pick out this run's entries, so deliveries of
    // other runs in the same journal do not count.
    const std::vector<JournalEntry> entries = test::readDelivery(date, time, 1, r.pid);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].at("PRIORITY"), "6");
    EXPECT_EQ(entries[0].at("EVENT_ID"), "1073742825");
    // Without a failed class the field is absent, not empty; count is used because at would throw
    // on a missing key.
    EXPECT_EQ(entries[0].count("STRING_10"), 0u);
    // The file is already deleted, so there is no file size to pass as in the other tests. 1 << 24
    // is 16777216 bytes, ample for this one-page class list's document.
    const std::string document = test::inflate(joinPieces(entries), 1 << 24);
    EXPECT_TRUE(document.starts_with("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    EXPECT_NE(document.find("<INSTANCE CLASSNAME=\"ZVX_OperatingSystem\">"), std::string::npos);
    // STRING_1 is the size before compression, in bytes and as decimal text, with the three bytes
    // of the UTF-8 mark counted in.
    EXPECT_EQ(entries[0].at("STRING_1"), std::to_string(document.size()));
}

TEST_F(EventLogEndToEnd, BothModesGiveOneRecordSetAndTheFile) {
    // The second class does not exist. The run still ends with 0 and delivers, and the failure
    // shows in the priority, the event id and STRING_10.
    test::writeBytes(list_, "ZVX_OperatingSystem\nZvx_NoSuchClass\n");
    const std::string target = sandbox_.folder().file("both.xml");
    const ProcessResult r = sandbox_.run({"/Config:" + list_, "/LogMode:both", "/Output:" + target});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The two messages follow each other with no line break between them, in the order of the two
    // deliveries.
    EXPECT_TRUE(r.err.ends_with("Saved to 'Zv Tarnwick' event log.Saved to file, file=" + target + ".")) << r.err;
    EXPECT_EQ(entryRecords(sandbox_),
              (std::vector<std::string>{
                  "[Information] ZvTarnwick.exe!wmain| Saved to Zv Tarnwick event log.",
                  "[Information] ZvTarnwick.exe!wmain| Saved to file, file=" + target + ".",
                  "[Information] ZvTarnwick.exe!Tarnwick::release| Released Wbem communication resources"}));

    std::string date, time;
    ASSERT_TRUE(runStamp(sandbox_, date, time));
    const std::vector<JournalEntry> entries = test::readDelivery(date, time, 1, r.pid);
    ASSERT_EQ(entries.size(), 1u);
    // A class that failed makes the records warnings with the failure list.
    EXPECT_EQ(entries[0].at("PRIORITY"), "4");
    EXPECT_EQ(entries[0].at("EVENT_ID"), "2147484650");
    EXPECT_EQ(entries[0].at("STRING_10"), "  Zvx_NoSuchClass\n");
    const std::string file = test::readBytes(target);
    // Compared inside EXPECT_TRUE, so a mismatch prints the short message and not two whole
    // documents.
    EXPECT_TRUE(test::inflate(joinPieces(entries), file.size()) == file) << "the records hold the file byte for byte";
}

// The event log is written before the move is tried; a move that fails
// (here a target folder that cannot be written) leaves the delivered records
// and the document in the temporary folder, and says where it is.
TEST_F(EventLogEndToEnd, BothModeWithAFailedMoveKeepsTheRecordsAndTheDocument) {
    const std::string other = sandbox_.folder().file("other");
    // The folder must exist before the run, as it is the mount point of the file system added
    // next.
    std::filesystem::create_directories(other);
    sandbox_.options.tmpfsMounts.push_back({other, 64, true, 0});
    test::writeBytes(list_, "ZVX_OperatingSystem\n");
    const std::string target = other + "/both.xml";
    const ProcessResult r = sandbox_.run({"/Config:" + list_, "/LogMode:both", "/Output:" + target});
    // A failed move has its own exit code, 5, although the event log part of the delivery
    // succeeded.
    ASSERT_EQ(r.exitCode, 5) << r.err;

    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(sandbox_.tempPath()))
        left.push_back(entry.path().string());
    // Fatal on purpose: left[0] is used below, both in the expected console text and as the file
    // to read.
    ASSERT_EQ(left.size(), 1u);
    EXPECT_TRUE(r.err.ends_with("Saved to 'Zv Tarnwick' event log.Move file error of output file, file=" + target +
                                ".\nThe document was kept as " + left[0] + "."))
        << r.err;
    const std::vector<std::string> records = entryRecords(sandbox_);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0], "[Information] ZvTarnwick.exe!wmain| Saved to Zv Tarnwick event log.");
    // Just the start is compared, because the rest of the record depends on the paths of this run.
    // The record appears because the target is on another file system, where a rename cannot work.
    EXPECT_TRUE(records[1].starts_with("[Information] ZvTarnwick.exe!wmain| Copying the document to another file "
                                       "system, from="))
        << records[1];
    EXPECT_EQ(records[2], "[Error] ZvTarnwick.exe!wmain| Move file error of output file, file=" + target + ".");

    const std::string document = test::readBytes(left[0]);
    std::string date, time;
    ASSERT_TRUE(runStamp(sandbox_, date, time));
    const std::vector<JournalEntry> entries = test::readDelivery(date, time, 1, r.pid);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_TRUE(test::inflate(joinPieces(entries), document.size()) == document);
}

// A temporary folder on a file system of its own (a tmpfs /tmp): the file
// is copied to the target, and holds the bytes the records hold.
TEST_F(EventLogEndToEnd, BothModeAcrossFileSystemsDeliversTheSameDocumentTwice) {
    sandbox_.options.tmpfsMounts.push_back({sandbox_.tempPath(), 16 * 1024, false, 0});
    test::writeBytes(list_, "ZVX_OperatingSystem\nZVX_Processor\n");
    const std::string target = sandbox_.folder().file("both.xml");
    const ProcessResult r = sandbox_.run({"/Config:" + list_, "/LogMode:both", "/Output:" + target});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(r.err.ends_with("Saved to 'Zv Tarnwick' event log.Saved to file, file=" + target + ".")) << r.err;
    EXPECT_TRUE(std::filesystem::is_empty(sandbox_.tempPath()));

    std::string date, time;
    ASSERT_TRUE(runStamp(sandbox_, date, time));
    const std::vector<JournalEntry> entries = test::readDelivery(date, time, 1, r.pid);
    // The number of entries is left open, since a larger document may be split; joinPieces puts
    // the pieces in order whatever their count.
    ASSERT_FALSE(entries.empty());
    const std::string file = test::readBytes(target);
    EXPECT_TRUE(test::inflate(joinPieces(entries), file.size()) == file) << "the records hold the file byte for byte";
}

} // namespace
} // namespace zv
