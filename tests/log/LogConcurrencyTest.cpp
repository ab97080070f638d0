// Real processes writing one log under the shared lock, rotating it often.

#include "log/CCommonLog.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "log/LogSettings.h"
#include "platform/NamedLock.h"
#include "tests/log/LogPlaces.h"

namespace zv {
namespace {

namespace fs = std::filesystem;
using test::LogPlaces;
using test::logLines;
using test::settingsFile;

constexpr std::int32_t kSmallMaxSize = 1024;

// Records of different lengths, so that two writes at one place show.
std::size_t payloadLength(int id, int record) {
    return static_cast<std::size_t>(30 + (record * 7 + id) % 17);
}

class LogConcurrency : public LogPlaces {
protected:
    void SetUp() override {
        LogPlaces::SetUp();
        fs::create_directory(folder());
        errorsPath_ = (root() / "writers.err").string();
        writeRegistry(settingsFile("\"LogFolder\"=\"" + folder().string() + "\"\r\n\"LogLevel\"=dword:00000003\r\n"));
    }

    fs::path folder() const { return root() / "shared"; }
    std::string writerErrors() const { return test::readFile(errorsPath_); }

    // A process with a log of its own, started from the registry as the
    // program's is, then given a maximum size (a small one rotates often).
    pid_t startWriter(int id, int records, std::int32_t maxSize = kSmallMaxSize) {
        const pid_t pid = ::fork();
        if (pid != 0)
            return pid;
        // A failed rotation says so on standard error; collect it.
        const int err = ::open(errorsPath_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (err < 0 || ::dup2(err, 2) < 0)
            ::_exit(5);
        int status = 0;
        {
            CCommonLog log;
            log.LogInit(u"ZvWBEMServer", u"ZvTarnwick.exe");
            if (!log.holdsLock())
                ::_exit(3);
            log.UseSettings(log.fileBase(), LOG_LEVEL_INFORMATION, maxSize);
            for (int i = 0; i < records; ++i) {
                const std::u16string payload(payloadLength(id, i), static_cast<char16_t>(u'a' + id));
                log.SetOrigin(u"writer");
                if (log.LogInformation(u"writer %d record %d %s", id, i, payload) != 0)
                    status = 1;
            }
        }
        ::_exit(status);
    }

    // The exit status, or -1 when the process did not end in time (then it
    // is killed): a test must fail, not hang, when the lock is never freed.
    static int waitFor(pid_t pid) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        int status = 0;
        while (::waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    static bool running(pid_t pid) {
        int status = 0;
        return ::waitpid(pid, &status, WNOHANG) == 0;
    }

    std::string errorsPath_;

    struct Seen {
        std::set<std::pair<int, int>> records;
        std::map<int, std::vector<int>> byWriter;
    };

    // Every line must be one whole record of one writer; a torn or
    // interleaved record breaks the pattern or the payload.
    static void checkGeneration(const fs::path& file, Seen& seen) {
        if (!fs::exists(file))
            return;
        ASSERT_EQ(fs::file_size(file) % 2, 0u) << file;
        const std::u16string text = test::readLog(file);
        if (!text.empty()) {
            EXPECT_EQ(text.substr(text.size() - 2), u"\r\n") << file;
        }
        static const std::regex record(R"(\d\d/\d\d/\d{4} \d\d:\d\d:\d\d\.\d{3} \[Information\] )"
                                       R"(ZvTarnwick\.exe!writer\| writer (\d) record (\d+) ([a-z]+))");
        std::map<int, int> last;
        for (const std::string& line : logLines(file)) {
            std::smatch m;
            ASSERT_TRUE(std::regex_match(line, m, record)) << file << ": " << line;
            const int id = std::stoi(m[1]);
            const int i = std::stoi(m[2]);
            EXPECT_EQ(m[3].str(), std::string(payloadLength(id, i), static_cast<char>('a' + id))) << line;
            EXPECT_TRUE(seen.records.insert({id, i}).second) << "twice: " << line;
            if (last.count(id)) {
                EXPECT_GT(i, last[id]) << "out of order: " << line;
            }
            last[id] = i;
            seen.byWriter[id].push_back(i);
        }
    }
};

TEST_F(LogConcurrency, EightProcessesRotatingNeverTearARecord) {
    constexpr int kWriters = 8;
    constexpr int kRecords = 2000;
    std::vector<pid_t> writers;
    for (int id = 0; id < kWriters; ++id)
        writers.push_back(startWriter(id, kRecords));
    for (const pid_t pid : writers)
        EXPECT_EQ(waitFor(pid), 0) << "a writer failed or did not finish";

    const fs::path current = folder() / "ZvWBEMServer.log";
    const fs::path previous = folder() / "ZvWBEMServer.lo_";
    ASSERT_TRUE(fs::exists(current));
    ASSERT_TRUE(fs::exists(previous)) << "the log never rotated";
    // Under the lock no rotation meets another writer's.
    EXPECT_EQ(writerErrors(), "");
    // Rotation happens before an append, so at most one record past the limit.
    EXPECT_LT(fs::file_size(current), static_cast<std::uintmax_t>(kSmallMaxSize + 400));
    EXPECT_LT(fs::file_size(previous), static_cast<std::uintmax_t>(kSmallMaxSize + 400));

    Seen older;
    checkGeneration(previous, older);
    Seen newer;
    checkGeneration(current, newer);
    for (const auto& r : older.records)
        EXPECT_FALSE(newer.records.count(r)) << "in both generations: " << r.first << " " << r.second;
    // Each writer's records in the older generation come before those in the newer.
    for (const auto& [id, numbers] : older.byWriter) {
        if (newer.byWriter.count(id)) {
            EXPECT_LT(numbers.back(), newer.byWriter[id].front()) << "writer " << id;
        }
    }
    EXPECT_FALSE(newer.records.empty());
    // What survives is the newest part of one sequence of appends: of each
    // writer, an unbroken run of records up to its last one.
    std::map<int, std::vector<int>> survivors;
    for (const auto& [id, i] : older.records)
        survivors[id].push_back(i);
    for (const auto& [id, i] : newer.records)
        survivors[id].push_back(i);
    for (auto& [id, numbers] : survivors) {
        std::sort(numbers.begin(), numbers.end());
        EXPECT_EQ(numbers.back(), kRecords - 1) << "writer " << id;
        EXPECT_EQ(numbers.back() - numbers.front() + 1, static_cast<int>(numbers.size()))
            << "a record of writer " << id << " was lost";
    }
}

TEST_F(LogConcurrency, EightProcessesLoseNoRecordWithoutRotation) {
    constexpr int kWriters = 8;
    constexpr int kRecords = 2000;
    std::vector<pid_t> writers;
    for (int id = 0; id < kWriters; ++id)
        writers.push_back(startWriter(id, kRecords, 33554432));
    for (const pid_t pid : writers)
        EXPECT_EQ(waitFor(pid), 0) << "a writer failed or did not finish";
    EXPECT_FALSE(fs::exists(folder() / "ZvWBEMServer.lo_"));
    Seen seen;
    checkGeneration(folder() / "ZvWBEMServer.log", seen);
    EXPECT_EQ(seen.records.size(), static_cast<std::size_t>(kWriters * kRecords));
}

TEST_F(LogConcurrency, HolderKilledWhileHoldingTheLockDoesNotBlockOthers) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const std::u16string logFolder = fromUtf8(folder().string() + "/");
    const pid_t holder = ::fork();
    if (holder == 0) {
        platform::NamedLock lock;
        if (lock.open(LogLockName(logFolder, u"ZvWBEMServer"), logFolder + u"ZvWBEMServer") != 0)
            ::_exit(3);
        lock.acquire();
        if (::write(ready[1], "h", 1) != 1)
            ::_exit(4);
        for (;;)
            ::pause();
    }
    // A failed assertion must not leave the holder behind.
    struct Reaper {
        pid_t pid;
        ~Reaper() {
            if (pid > 0) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
            }
        }
    } reaper{holder};
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the holder could not take the lock";
    ::close(ready[0]);

    std::vector<pid_t> writers;
    for (int id = 0; id < 3; ++id)
        writers.push_back(startWriter(id, 50));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (const pid_t pid : writers)
        EXPECT_TRUE(running(pid)) << "a writer got past a held lock";
    EXPECT_EQ(fs::file_size(folder() / "ZvWBEMServer.log"), 0u);

    ASSERT_EQ(::kill(holder, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(holder, &status, 0), holder);
    reaper.pid = 0;
    for (const pid_t pid : writers)
        EXPECT_EQ(waitFor(pid), 0) << "a writer stayed blocked after the holder died";

    Seen older;
    checkGeneration(folder() / "ZvWBEMServer.lo_", older);
    Seen newer;
    checkGeneration(folder() / "ZvWBEMServer.log", newer);
    EXPECT_FALSE(newer.records.empty());
}

} // namespace
} // namespace zv
