// The real binary against a private journal that stalls or dies during the
// delivery: the run ends within its time limits, never reports a delivery
// that the journal does not hold, and keeps the document.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "support/TestJournal.h"
#include "e2e/RunDocuments.h"
#include "support/Files.h"
#include "support/ProgramRun.h"

namespace zv {
namespace {

namespace fs = std::filesystem;
using test::ProcessResult;
using test::ProgramSandbox;
using test::RunningProcess;

// Resumes the journal whatever the test's outcome.
class PausedJournal {
public:
    PausedJournal() : paused_(test::pauseTestJournal()) {}
    ~PausedJournal() {
        if (paused_)
            test::resumeTestJournal();
    }
    bool paused() const { return paused_; }

private:
    bool paused_;
};

// The one document file the run kept, checked whole against the run.
void expectKeptDocument(const ProgramSandbox& sandbox, const ProcessResult& r, const std::string& error) {
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(sandbox.tempPath()))
        left.push_back(entry.path().string());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_TRUE(r.err.ends_with(error + "\n\nThe document was kept as " + left[0] + ".")) << r.err;
    EXPECT_EQ(r.err.find("Saved to"), std::string::npos) << r.err;
    test::RunStatistics statistics;
    ASSERT_TRUE(test::statisticsOf(r.err, statistics));
    EXPECT_EQ(test::documentProblem(test::readBytes(left[0]), statistics), "");
}

struct StallCase {
    const char* name;
    const char* classes;
    const char* error; // the console's error text
};

class JournalFaultStall : public ::testing::TestWithParam<StallCase> {};

// A journal that stops reading: records that fit its queue are sent but
// never stored, and the read-back waits for them in vain; a document too
// large for the queue runs into the time limit of a record.
TEST_P(JournalFaultStall, EndsWithinTheBoundAndKeepsTheDocument) {
    ZV_REQUIRE_TEST_JOURNAL();
    ProgramSandbox sandbox;
    sandbox.useTestJournal();
    const std::string list = sandbox.folder().file("list.cfg");
    test::writeBytes(list, GetParam().classes);
    const PausedJournal paused;
    ASSERT_TRUE(paused.paused());
    const auto start = std::chrono::steady_clock::now();
    const ProcessResult r = sandbox.run({"/Config:" + list});
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(r.exitCode, 4) << r.err;
    EXPECT_LT(took, std::chrono::seconds(40)) << "one record's limit and one read-back's wait at most";
    expectKeptDocument(sandbox, r, GetParam().error);
}

const std::string& manyClasses() {
    static const std::string list = [] {
        std::string classes;
        // Some fifty records: far more than the ten datagrams a socket
        // queues for a reader by default.
        for (int i = 0; i < 12; ++i)
            classes += "ZVX_Process\nZVX_SoftwareIdentity\nZVX_NetworkPort\n";
        return classes;
    }();
    return list;
}

INSTANTIATE_TEST_SUITE_P(
    Journal, JournalFaultStall,
    ::testing::Values(StallCase{"SmallDocument", "ZVX_OperatingSystem\n", "Failed to confirm event records, found=0 of 1."},
                      StallCase{"LargeDocument", manyClasses().c_str(), "Failed to log event, error=0x0000006e."}),
    [](const auto& param) { return std::string(param.param.name); });

// The journal took the records into its queue and died before storing
// them; the one that replaces it starts empty.
TEST(JournalFault, DiedAfterTakingTheRecordsIsNoSuccess) {
    ZV_REQUIRE_TEST_JOURNAL();
    ProgramSandbox sandbox;
    sandbox.useTestJournal();
    const std::string list = sandbox.folder().file("list.cfg");
    test::writeBytes(list, "ZVX_OperatingSystem\nZVX_Processor\n");
    {
        const PausedJournal paused;
        ASSERT_TRUE(paused.paused());
        RunningProcess run = sandbox.start({"/Config:" + list});
        bool compressed = false;
        for (int i = 0; i < 2000 && !compressed; ++i) {
            compressed = run.errorSoFar().find("Compressed size from") != std::string::npos;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_TRUE(compressed) << run.errorSoFar();
        // The records go out right after that line.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        ASSERT_TRUE(test::restartTestJournalEmpty());
        const ProcessResult r = run.finish();
        EXPECT_EQ(r.exitCode, 4) << r.err;
        expectKeptDocument(sandbox, r, "Failed to confirm event records, found=0 of 1.");
    }
}

// A journal smaller than the delivery: by the time the last records are
// stored the first are rotated away. Every record was seen at some look,
// but no look holds them all, so the delivery is not there.
TEST(JournalFault, RecordsRotatedAwayWhileTheLastArriveAreNoSuccess) {
    ZV_REQUIRE_TEST_JOURNAL();
    struct LargeAgain {
        ~LargeAgain() { test::restartTestJournalEmpty("volatile"); }
    };
    ASSERT_TRUE(test::restartTestJournalEmpty("volatile", "RuntimeMaxUse=1M\nRuntimeMaxFileSize=512K\n"
                                                          "RuntimeKeepFree=0\nRuntimeMaxFiles=2\n"));
    const LargeAgain largeAgain;
    ProgramSandbox sandbox;
    sandbox.useTestJournal();
    const std::string list = sandbox.folder().file("list.cfg");
    test::writeBytes(list, manyClasses());
    const ProcessResult r = sandbox.run({"/Config:" + list});
    EXPECT_EQ(r.exitCode, 4) << r.err;
    const std::size_t at = r.err.find("Failed to confirm event records, found=");
    ASSERT_NE(at, std::string::npos) << r.err;
    int found = -1;
    int count = -1;
    ASSERT_EQ(std::sscanf(r.err.c_str() + at, "Failed to confirm event records, found=%d of %d.", &found, &count), 2);
    EXPECT_LT(found, count) << r.err;
    EXPECT_GT(count, 20);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(sandbox.tempPath()))
        left.push_back(entry.path().string());
    ASSERT_EQ(left.size(), 1u) << "the document is kept";
    EXPECT_NE(r.err.find("The document was kept as " + left[0] + "."), std::string::npos) << r.err;
}

// A journal that keeps nothing: the records were sent, and nothing can say
// whether they arrived; the run stands, and says so.
TEST(JournalFault, JournalWithoutFilesLeavesTheDeliveryUnconfirmed) {
    ZV_REQUIRE_TEST_JOURNAL();
    struct StoringAgain {
        ~StoringAgain() { test::restartTestJournalEmpty("volatile"); }
    };
    ASSERT_TRUE(test::restartTestJournalEmpty("none"));
    const StoringAgain storingAgain;
    ProgramSandbox sandbox;
    sandbox.useTestJournal();
    const std::string list = sandbox.folder().file("list.cfg");
    test::writeBytes(list, "ZVX_OperatingSystem\n");
    const ProcessResult r = sandbox.run({"/Config:" + list});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(r.err.ends_with("Saved to 'Zv Tarnwick' event log.\nEvent records were sent but could not be "
                                "confirmed: no journal file of this machine can be read."))
        << r.err;
    EXPECT_TRUE(fs::is_empty(sandbox.tempPath()));
}

} // namespace
} // namespace zv
