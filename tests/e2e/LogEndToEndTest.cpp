// The real program with a registry file, in a private mount namespace whose
// registry folder and log folder (with the log's lock) are test folders: the
// machine's own settings, logs and locks stay untouched.

#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "support/ScratchPath.h"
#include "tests/log/LogPlaces.h"

namespace zv {
namespace {

namespace fs = std::filesystem;
using test::logLines;
using test::settingsFile;
using test::utf16File;

// Single quotes make the shell take everything inside literally, so a path stays one word whatever
// characters it holds. A single quote in the text can't stand inside them: it closes the string,
// adds an escaped quote and opens the string again, so it's becomes 'it'\''s'.
std::string shellQuote(const std::string& s) {
    std::string q = "'";
    for (const char c : s) {
        if (c == '\'')
            q += "'\\''";
        else
            q.push_back(c);
    }
    return q + "'";
}

// Each test plants its registry file or log files in etc() and logs(), runs the program, then
// reads the results through the same paths from outside. This works because the program's
// /etc/zovrent and /var/log/wbem are bind mounts of these folders.
class ProgramLog : public ::testing::Test {
protected:
    void SetUp() override {
        // Unshare is tried only as root. A skip raised in SetUp also keeps the test body from
        // running, so no test starts the program without its private mounts.
        if (::geteuid() != 0 || std::system("unshare -m true >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "needs root and unshare -m (a private mount namespace) to run the program "
                            "without touching the machine's settings, logs and locks";
        ASSERT_TRUE(scratch_.made());
        root_ = scratch_.path();
        for (const char* d : {"etc", "log"})
            fs::create_directory(root_ / d);
    }

    fs::path etc() const { return root_ / "etc"; }
    fs::path logs() const { return root_ / "log"; }
    fs::path stderrFile() const { return root_ / "stderr"; }

    // Starts the program; the caller waits for it. The class list is
    // missing, so the run ends before it asks the service or delivers.
    pid_t start() const {
        // With set -e a failed mount ends the shell before the program can write to the real
        // folders. The mkdir is there because a bind mount needs an existing folder to cover. Both
        // execs, like unshare itself, keep the process id, so the pid from fork ends up as the
        // program's own, and waiting for it gives the program's exit status.
        const std::string script =
            "set -e; mkdir -p /etc/zovrent /var/log/wbem; "
            "mount --bind " + shellQuote(etc().string()) + " /etc/zovrent; "
            "mount --bind " + shellQuote(logs().string()) + " /var/log/wbem; "
            "cd /var/log/wbem; exec " + shellQuote(ZV_PROGRAM_PATH) + " " +
            shellQuote("/Config:" + (root_ / "missing.cfg").string()) + " /LogMode:file 2>" +
            shellQuote(stderrFile().string());
        const pid_t pid = ::fork();
        // The child gets past execlp only when unshare could not be started. It then leaves
        // through _exit, so that the test process's exit handlers and buffered output are not run
        // a second time.
        if (pid == 0) {
            ::execlp("unshare", "unshare", "-m", "--propagation", "private", "sh", "-c", script.c_str(),
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
        return pid;
    }

    // The exit status of a normal end, -1 otherwise.
    static int finish(pid_t pid) {
        // A program killed by a signal gives -1 here, so the tests' ASSERT_GE(..., 0) catches a
        // crash while accepting whichever exit code a normal end has.
        int status = 0;
        if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
            return -1;
        return WEXITSTATUS(status);
    }

    int run() const { return finish(start()); }

    // Level and size go into the regular expression unescaped, so they must be plain words and
    // digits. The size is in decimal bytes, while the registry file gives it in hexadecimal.
    static std::string recordPattern(const std::string& level, const std::string& size) {
        return R"(\d\d/\d\d/\d{4} \d\d:\d\d:\d\d\.\d{3} \[Verbose\] ZvTarnwick\.exe!CCommonLog::LogInit\| )"
               R"(A logging interface is initialized \(Module="ZvTarnwick\.exe", Level=)" +
               level + ", size=" + size + R"(\))";
    }

private:
    const test::ScratchPath scratch_{test::ScratchPath::Kind::Folder, "zve2e-"};
    fs::path root_;
};

TEST_F(ProgramLog, VerboseLevelStartsTheLogWithItsStartUpRecord) {
    test::writeFile(etc() / "wbem.reg",
                       utf16File(settingsFile("\"LogLevel\"=dword:00000002\r\n")));
    const int code = run();
    ASSERT_GE(code, 0) << test::readFile(stderrFile());
    // The child's _exit and the shell both use 127 for a command that cannot be run.
    ASSERT_NE(code, 127) << "the program did not start";

    const auto lines = logLines(logs() / "ZvWBEMServer.log");
    ASSERT_FALSE(lines.empty());
    // The settings name no size, so 2097152 bytes (2 MiB) is the default.
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(recordPattern("Verbose", "2097152")))) << lines[0];
    // The run's own records follow, Verbose ones included.
    ASSERT_GE(lines.size(), 3u);
    // Three counts the program's path and its two arguments, /Config and /LogMode.
    EXPECT_NE(lines[1].find("[Verbose] ZvTarnwick.exe!DumpConfig::Config| Command-line (3)"), std::string::npos)
        << lines[1];
    bool settings = false;
    for (const std::string& line : lines)
        settings |= line.find("[Information] ZvTarnwick.exe!DumpConfig::Config| Namespace=root\\ZVX") !=
                    std::string::npos;
    EXPECT_TRUE(settings);
    struct stat st {};
    ASSERT_EQ(::stat((logs() / "ZvWBEMServer.lock").c_str(), &st), 0);
    // The mask drops the file type bits, which st_mode also holds.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_uid, 0u);
}

TEST_F(ProgramLog, ConfiguredFolderLevelAndSize) {
    fs::create_directory(logs() / "custom");
    // This file is 8-bit REGEDIT4 text with bare line feeds, unlike the UTF-16 one above.
    // LogFolder is the path as the program sees it, which is logs()/custom out here. The plain
    // LogLevel of 4 must win over the named value of 1, giving Debug, and 0x00080000 is 524288
    // bytes.
    test::writeFile(etc() / "wbem.reg",
                       "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Zovrent\\WBEM]\n"
                       "\"LogFolder\"=\"/var/log/wbem/custom\"\n\"LogLevel\"=dword:00000004\n"
                       "\"LogLevel (ZVWBEMSERVER)\"=dword:00000001\n\"LogMaxSize\"=dword:00080000\n");
    ASSERT_GE(run(), 0);
    const auto lines = logLines(logs() / "custom" / "ZvWBEMServer.log");
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(recordPattern("Debug", "524288")))) << lines[0];
    EXPECT_FALSE(fs::exists(logs() / "ZvWBEMServer.log"));
    EXPECT_TRUE(fs::exists(logs() / "custom" / "ZvWBEMServer.lock"));
}

TEST_F(ProgramLog, NoRegistryFileGivesTheDefaultsWithoutAStartUpRecord) {
    ASSERT_GE(run(), 0);
    const auto lines = logLines(logs() / "ZvWBEMServer.log");
    ASSERT_FALSE(lines.empty()) << "no Information records of the run";
    EXPECT_NE(lines[0].find("[Information] ZvTarnwick.exe!DumpConfig::Config| "), std::string::npos) << lines[0];
    // The start-up record is itself Verbose, so it must be missing at the default level too.
    for (const std::string& line : lines)
        EXPECT_EQ(line.find("[Verbose]"), std::string::npos) << line;
    EXPECT_TRUE(fs::exists(logs() / "ZvWBEMServer.lock"));
}

TEST_F(ProgramLog, MalformedRegistryFileIsNamedAndGivesTheDefaults) {
    // The LogLevel line is well formed, yet it must not take effect: one bad line discards the
    // settings of the whole file.
    test::writeFile(etc() / "wbem.reg", settingsFile("\"LogLevel\"=dword:00000002\r\n\"LogMaxSize\"=big\r\n"));
    ASSERT_GE(run(), 0);
    const std::string err = test::readFile(stderrFile());
    EXPECT_NE(err.find("registry: /etc/zovrent/wbem.reg: line 5 is not in the registry editor's format\n"),
              std::string::npos)
        << err;
    for (const std::string& line : logLines(logs() / "ZvWBEMServer.log"))
        EXPECT_EQ(line.find("[Verbose]"), std::string::npos) << line;
}

// A log that may not be written is off for the run, and the run says so
// once, right after its banner.
TEST_F(ProgramLog, LogThatIsOffSaysWhyRightAfterTheBanner) {
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas can capture nothing and get the log folder as
        // an argument.
        void (*plant)(const fs::path& logs);
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"log file with a second name",
         [](const fs::path& logs) {
             test::writeFile(logs / "elsewhere", "keep");
             fs::create_hard_link(logs / "elsewhere", logs / "ZvWBEMServer.log");
         },
         "the log file is a hard link"},
        {"log file of another user",
         [](const fs::path& logs) {
             test::writeFile(logs / "ZvWBEMServer.log", "keep");
             EXPECT_EQ(::chown((logs / "ZvWBEMServer.log").c_str(), 65534, 65534), 0);
         },
         "the log file belongs to another user"},
        {"lock planted by another user",
         [](const fs::path& logs) {
             test::writeFile(logs / "ZvWBEMServer.lock", "");
             ::chmod((logs / "ZvWBEMServer.lock").c_str(), 0600);
             EXPECT_EQ(::chown((logs / "ZvWBEMServer.lock").c_str(), 65534, 65534), 0);
         },
         "the lock file belongs to another user"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Files left from the case before could give another reason than the one expected. The
        // next start binds the new folder.
        fs::remove_all(logs());
        fs::create_directory(logs());
        c.plant(logs());
        ASSERT_EQ(run(), 2);
        const std::string err = test::readFile(stderrFile());
        const std::string banner = "ZvTarnwick.exe - Zv Tarnwick utility\n"
                                   "Copyright (c) 2026 The ZvTarnwick developers. All rights reserved.\n\n";
        EXPECT_EQ(err.substr(0, banner.size()), banner);
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test: the notice must follow the banner directly, and the Namespace line the
        // notice.
        EXPECT_EQ(err.substr(banner.size()).rfind("Diagnostic log is off for this run: " + std::string(c.reason) +
                                                  ".\nNamespace=",
                                              0),
                  0u)
            << err;
        EXPECT_EQ(err.find("Diagnostic log is off"), err.rfind("Diagnostic log is off")) << "said once";
        // Nothing was appended to what was planted.
        for (const char* name : {"elsewhere", "ZvWBEMServer.log"}) {
            const fs::path file = logs() / name;
            // Not every case plants both names, and file_size throws on a missing file, so
            // existence is checked first. An empty log file is accepted.
            if (fs::is_regular_file(file) && fs::file_size(file) > 0) {
                EXPECT_EQ(test::readFile(file), "keep") << name;
            }
        }
    }
}

TEST_F(ProgramLog, WaitsForAnotherProcessHoldingTheLock) {
    test::writeFile(etc() / "wbem.reg", utf16File(settingsFile("\"LogLevel\"=dword:00000002\r\n")));
    const fs::path lockFile = logs() / "ZvWBEMServer.lock";
    // Close-on-exec matters here: the lock belongs to the open file, and a copy of the descriptor
    // inherited by the program would keep it held after the test closes its own. Mode 0600 and
    // root as owner make the file look like the program's own lock.
    const int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);

    const pid_t pid = start();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    int status = 0;
    // With WNOHANG, 0 means that the child is still running.
    EXPECT_EQ(::waitpid(pid, &status, WNOHANG), 0) << "the program wrote past a held lock";
    // The log may already have been created, but nothing may be in it while the lock is held.
    EXPECT_TRUE(!fs::exists(logs() / "ZvWBEMServer.log") || fs::file_size(logs() / "ZvWBEMServer.log") == 0);

    ::close(fd);
    // The descriptor must be closed before this wait, or the program and the test would wait for
    // each other.
    ASSERT_GE(finish(pid), 0);
    const auto lines = logLines(logs() / "ZvWBEMServer.log");
    // The start-up record must still come first, so the wait delayed it without losing it.
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(recordPattern("Verbose", "2097152")))) << lines[0];
}

} // namespace
} // namespace zv
