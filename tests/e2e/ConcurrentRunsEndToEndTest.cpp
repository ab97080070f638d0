// Runs that meet on a busy machine: many in the same second, files planted
// at the names they would once have used, a stop signal, a full temporary
// file system and closed standard streams. None may lose, tear or mix up a
// document, or leave a part of one behind.

#include <chrono>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <sys/mount.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "support/TestJournal.h"
#include "e2e/RunDocuments.h"
#include "support/Files.h"
#include "support/LogRecords.h"
#include "support/ProgramRun.h"
#include "text/Utf.h"

namespace zv {
namespace {

namespace fs = std::filesystem;
using test::ProcessResult;
using test::ProgramSandbox;
using test::RunningProcess;
using test::RunStatistics;

constexpr int kRuns = 10;
// Live classes whose instances change from run to run.
constexpr const char* kClasses = "ZVX_OperatingSystem\nZVX_Process\nZVX_LocalFileSystem\n";

// A document that takes the capture a while to write.
std::string largeClassList() {
    std::string list;
    for (int i = 0; i < 10; ++i)
        list += "ZVX_Process\nZVX_SoftwareIdentity\n";
    return list;
}

void waitForNextSecond() {
    const auto now = std::chrono::system_clock::now();
    const auto next = std::chrono::ceil<std::chrono::seconds>(now) + std::chrono::milliseconds(20);
    std::this_thread::sleep_until(next);
}

// The run's document file names as its log records give them.
std::vector<std::string> documentNames(const ProgramSandbox& sandbox) {
    static const std::regex name(", TempFileName=(.*)\\.$");
    std::vector<std::string> names;
    for (const test::LogRecord& r : test::parseLogRecords(test::readUtf16Le(sandbox.logPath()))) {
        const std::string line = toUtf8(r.withoutStamp());
        std::smatch m;
        if (std::regex_search(line, m, name))
            names.push_back(m[1].str());
    }
    return names;
}

// Ten runs started within one second; waits for all of them.
std::vector<ProcessResult> runTogether(const ProgramSandbox& sandbox,
                                       const std::vector<std::vector<std::string>>& arguments) {
    waitForNextSecond();
    std::vector<RunningProcess> running;
    for (const auto& a : arguments)
        running.push_back(sandbox.start(a));
    std::vector<ProcessResult> results;
    for (RunningProcess& r : running)
        results.push_back(r.finish());
    return results;
}

// Every run had a document file of its own, and most shared a second.
void expectOwnDocumentsInOneSecond(const ProgramSandbox& sandbox) {
    const std::vector<std::string> names = documentNames(sandbox);
    ASSERT_EQ(names.size(), static_cast<std::size_t>(kRuns));
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
    std::map<std::string, int> perSecond;
    static const std::regex stamp("ZvTarnwick-([0-9]{8}-[0-9]{6})-[0-9a-z]{10}\\.xml$");
    for (const std::string& n : names) {
        std::smatch m;
        ASSERT_TRUE(std::regex_search(n, m, stamp)) << n;
        ++perSecond[m[1].str()];
    }
    int most = 0;
    for (const auto& [second, count] : perSecond)
        most = std::max(most, count);
    EXPECT_GE(most, 2) << "the runs did not meet within one second; the test proves nothing";
    EXPECT_TRUE(fs::is_empty(sandbox.tempPath())) << "no document file is left behind";
}

class ConcurrentRuns : public ::testing::Test {
protected:
    void SetUp() override {
        list_ = sandbox_.folder().file("list.cfg");
        test::writeBytes(list_, kClasses);
    }

    ProgramSandbox sandbox_;
    std::string list_;
};

TEST_F(ConcurrentRuns, FileModeWithTargetsOfTheirOwn) {
    std::vector<std::vector<std::string>> arguments;
    for (int i = 0; i < kRuns; ++i)
        arguments.push_back({"/Config:" + list_, "/LogMode:file",
                             "/Output:" + sandbox_.folder().file("out-" + std::to_string(i) + ".xml")});
    const std::vector<ProcessResult> results = runTogether(sandbox_, arguments);
    for (int i = 0; i < kRuns; ++i) {
        SCOPED_TRACE("run " + std::to_string(i));
        const ProcessResult& r = results[static_cast<std::size_t>(i)];
        ASSERT_EQ(r.exitCode, 0) << r.err;
        RunStatistics statistics;
        ASSERT_TRUE(test::statisticsOf(r.err, statistics)) << r.err;
        EXPECT_EQ(test::documentProblem(test::readBytes(arguments[static_cast<std::size_t>(i)][2].substr(8)),
                                        statistics),
                  "");
    }
    expectOwnDocumentsInOneSecond(sandbox_);
}

TEST_F(ConcurrentRuns, FileModeWithOneSharedTarget) {
    const std::string target = sandbox_.folder().file("shared.xml");
    const std::vector<std::vector<std::string>> arguments(
        kRuns, std::vector<std::string>{"/Config:" + list_, "/LogMode:file", "/Output:" + target});
    const std::vector<ProcessResult> results = runTogether(sandbox_, arguments);
    std::vector<RunStatistics> all;
    for (const ProcessResult& r : results) {
        ASSERT_EQ(r.exitCode, 0) << r.err;
        RunStatistics statistics;
        ASSERT_TRUE(test::statisticsOf(r.err, statistics)) << r.err;
        all.push_back(statistics);
    }
    // The last move wins; the file is whole, and it is one run's document.
    const std::string last = test::readBytes(target);
    bool matched = false;
    for (const RunStatistics& s : all)
        matched = matched || test::documentProblem(last, s).empty();
    EXPECT_TRUE(matched) << test::documentProblem(last, all.front());
    expectOwnDocumentsInOneSecond(sandbox_);
}

// The time stamp of the local time `t`, as the default names carry it.
std::string stampOf(std::time_t t) {
    std::tm local{};
    ::localtime_r(&t, &local);
    char stamp[64];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    return stamp;
}

// Without an Output option the runs of one second share the default name:
// none replaces a document that is there, each takes the next free
// numbered name and says which, and each document keeps the plain name in
// its comment.
TEST_F(ConcurrentRuns, FileModeWithTheDefaultTargetReplacesNoDocument) {
    const std::string bin = sandbox_.folder().file("bin");
    fs::create_directories(bin);
    fs::copy_file(test::programPath(), bin + "/ZvTarnwick");
    std::vector<std::string> earlier;
    const std::time_t now = std::time(nullptr);
    for (std::time_t t = now; t < now + 30; ++t) {
        earlier.push_back(bin + "/ZvTarnwick-" + stampOf(t) + ".xml");
        test::writeBytes(earlier.back(), "an earlier run's document");
    }
    waitForNextSecond();
    std::vector<RunningProcess> running;
    for (int i = 0; i < kRuns; ++i)
        running.push_back(test::startProcess({bin + "/ZvTarnwick", "/Config:" + list_, "/LogMode:file"},
                                             sandbox_.options));
    std::set<std::string> targets;
    static const std::regex saved("Saved to file, file=(.*/ZvTarnwick-([0-9]{8}-[0-9]{6})-([0-9]+)\\.xml)\\.$");
    for (RunningProcess& run : running) {
        const ProcessResult r = run.finish();
        ASSERT_EQ(r.exitCode, 0) << r.err;
        std::smatch m;
        ASSERT_TRUE(std::regex_search(r.err, m, saved)) << r.err;
        EXPECT_GE(std::stoi(m[3].str()), 2);
        targets.insert(m[1].str());
        RunStatistics statistics;
        ASSERT_TRUE(test::statisticsOf(r.err, statistics)) << r.err;
        const std::string document = test::readBytes(m[1].str());
        EXPECT_EQ(test::documentProblem(document, statistics), "") << m[1].str();
        EXPECT_NE(document.find("<!-- Filename: ZvTarnwick-" + m[2].str() + ".xml -->\r\n"), std::string::npos);
    }
    EXPECT_EQ(targets.size(), static_cast<std::size_t>(kRuns)) << "each run names a document of its own";
    for (const std::string& e : earlier)
        EXPECT_EQ(test::readBytes(e), "an earlier run's document") << e;
    expectOwnDocumentsInOneSecond(sandbox_);
}

TEST_F(ConcurrentRuns, EventLogModeGivesEachRunItsOwnDelivery) {
    ZV_REQUIRE_TEST_JOURNAL();
    sandbox_.useTestJournal();
    const std::vector<std::vector<std::string>> arguments(kRuns, std::vector<std::string>{"/Config:" + list_});
    const std::vector<ProcessResult> results = runTogether(sandbox_, arguments);
    std::set<std::string> runIds;
    for (int i = 0; i < kRuns; ++i) {
        SCOPED_TRACE("run " + std::to_string(i));
        const ProcessResult& r = results[static_cast<std::size_t>(i)];
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_TRUE(r.err.ends_with("Saved to 'Zv Tarnwick' event log.")) << r.err;
        RunStatistics statistics;
        ASSERT_TRUE(test::statisticsOf(r.err, statistics)) << r.err;

        const auto entries = test::readEntries({"_PID=" + std::to_string(r.pid)}, 1);
        ASSERT_FALSE(entries.empty());
        const std::string runId = entries[0].at("RUN_ID");
        EXPECT_TRUE(std::regex_match(runId, std::regex("[0-9a-f]{32}"))) << runId;
        for (const test::JournalEntry& e : entries)
            EXPECT_EQ(e.at("RUN_ID"), runId) << "one identifier for all records of a delivery";
        runIds.insert(runId);
        // Everything carrying the identifier is this one delivery.
        const auto delivery = test::readEntries({"RUN_ID=" + runId}, entries.size());
        EXPECT_EQ(delivery.size(), entries.size());
        EXPECT_EQ(test::documentProblem(test::deliveredDocument(delivery), statistics), "");
    }
    EXPECT_EQ(runIds.size(), static_cast<std::size_t>(kRuns));
    expectOwnDocumentsInOneSecond(sandbox_);
}

// Another user fills the temporary folder with the names that runs of the
// coming seconds would once have taken: files, and links to a victim.
TEST_F(ConcurrentRuns, FilesPlantedAtPredictableNamesDoNotStopARun) {
    const std::string victim = sandbox_.folder().file("victim");
    test::writeBytes(victim, "keep");
    std::vector<std::string> planted;
    const std::time_t now = std::time(nullptr);
    for (std::time_t t = now - 1; t < now + 30; ++t) {
        const std::string path = sandbox_.tempPath() + "/ZvTarnwick-" + stampOf(t) + ".xml";
        if (t % 2 == 0) {
            test::writeBytes(path, "planted");
            ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
        } else {
            fs::create_symlink(victim, path);
        }
        planted.push_back(path);
    }
    const std::string target = sandbox_.folder().file("out.xml");
    const ProcessResult r = sandbox_.run({"/Config:" + list_, "/LogMode:file", "/Output:" + target});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    RunStatistics statistics;
    ASSERT_TRUE(test::statisticsOf(r.err, statistics));
    EXPECT_EQ(test::documentProblem(test::readBytes(target), statistics), "");
    EXPECT_EQ(test::readBytes(victim), "keep");
    std::size_t left = 0;
    for (const auto& entry : fs::directory_iterator(sandbox_.tempPath())) {
        (void)entry;
        ++left;
    }
    EXPECT_EQ(left, planted.size()) << "the planted files stay, and the run left nothing of its own";
}

struct StopCase {
    const char* name;
    int signal;
};

class StoppedRun : public ConcurrentRuns, public ::testing::WithParamInterface<StopCase> {};

// Stopped in the middle of a large capture: the part written so far goes,
// the target the user had stays as it was.
TEST_P(StoppedRun, RemovesItsDocumentAndLeavesTheTarget) {
    test::writeBytes(list_, largeClassList());
    const std::string target = sandbox_.folder().file("out.xml");
    test::writeBytes(target, "the earlier document");
    RunningProcess run = sandbox_.start({"/Config:" + list_, "/LogMode:file", "/Output:" + target});
    // Stopped once the document has grown.
    bool growing = false;
    for (int i = 0; i < 3000 && !growing; ++i) {
        for (const auto& entry : fs::directory_iterator(sandbox_.tempPath()))
            growing = growing || (entry.is_regular_file() && entry.file_size() > 100000);
        if (!growing)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(growing) << run.errorSoFar();
    ASSERT_EQ(::kill(run.pid(), GetParam().signal), 0);
    const ProcessResult r = run.finish();
    EXPECT_EQ(r.exitCode, 128 + GetParam().signal) << r.err;
    EXPECT_TRUE(fs::is_empty(sandbox_.tempPath()));
    EXPECT_EQ(test::readBytes(target), "the earlier document");
}

INSTANTIATE_TEST_SUITE_P(Signals, StoppedRun,
                         ::testing::Values(StopCase{"Terminate", SIGTERM}, StopCase{"Interrupt", SIGINT},
                                           StopCase{"HangUp", SIGHUP}),
                         [](const auto& param) { return std::string(param.param.name); });

// A small file system of the test's own as the temporary folder, so that
// what the run leaves there can be looked at afterwards.
class MountedTmpfs {
public:
    MountedTmpfs(const std::string& folder, std::size_t kib) : folder_(folder) {
        const std::string data = "size=" + std::to_string(kib) + "k,mode=1777";
        mounted_ = ::mount("tmpfs", folder.c_str(), "tmpfs", 0, data.c_str()) == 0;
    }
    ~MountedTmpfs() {
        if (mounted_)
            ::umount2(folder_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }

private:
    std::string folder_;
    bool mounted_ = false;
};

TEST_F(ConcurrentRuns, FullTemporaryFileSystemFailsTheCaptureAndLeavesNothing) {
    test::writeBytes(list_, largeClassList());
    const MountedTmpfs small(sandbox_.tempPath(), 256);
    ASSERT_TRUE(small.mounted()) << "the test needs root";
    const std::string target = sandbox_.folder().file("out.xml");
    test::writeBytes(target, "the earlier document");
    const ProcessResult r = sandbox_.run({"/Config:" + list_, "/LogMode:file", "/Output:" + target});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_TRUE(r.err.ends_with("Failed to capture, error=0x0000001c.\n")) << r.err;
    EXPECT_TRUE(fs::is_empty(sandbox_.tempPath()));
    EXPECT_EQ(test::readBytes(target), "the earlier document");
}

struct ClosedCase {
    const char* name;
    std::vector<int> descriptors;
};

class ClosedStreams : public ConcurrentRuns, public ::testing::WithParamInterface<ClosedCase> {};

// With standard error closed, the first file the program opens (the log's
// lock file, at static start-up) would take descriptor 2 and receive the
// console text.
TEST_P(ClosedStreams, LeaveEveryFileClean) {
    sandbox_.options.closedDescriptors = GetParam().descriptors;
    const std::string target = sandbox_.folder().file("out.xml");
    const ProcessResult r = sandbox_.run({"/Config:" + list_, "/LogMode:file", "/Output:" + target});
    ASSERT_EQ(r.exitCode, 0);
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(sandbox_.folder().path())) {
        if (entry.is_regular_file() && entry.path() != list_)
            files.push_back(entry.path().string());
    }
    EXPECT_GE(files.size(), 3u) << "the log, its lock file and the document";
    for (const std::string& f : files) {
        const std::string bytes = test::readBytes(f);
        EXPECT_EQ(bytes.find("Namespace=root"), std::string::npos) << f;
        EXPECT_EQ(bytes.find("XML data was generated"), std::string::npos) << f;
        EXPECT_EQ(bytes.find("Saved to file"), std::string::npos) << f;
        if (f.ends_with(".lock")) {
            EXPECT_EQ(bytes, "") << f;
        }
    }
    const std::string document = test::readBytes(target);
    EXPECT_TRUE(document.starts_with("\xEF\xBB\xBF<?xml")) << document.substr(0, 200);
    EXPECT_TRUE(document.ends_with("</CIM>\r\n"));
}

INSTANTIATE_TEST_SUITE_P(Descriptors, ClosedStreams,
                         ::testing::Values(ClosedCase{"StandardError", {2}}, ClosedCase{"AllThree", {0, 1, 2}},
                                           ClosedCase{"InputAndError", {0, 2}}),
                         [](const auto& param) { return std::string(param.param.name); });

} // namespace
} // namespace zv
