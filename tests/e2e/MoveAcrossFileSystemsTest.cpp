// The real binary with its temporary folder on a tmpfs of its own, so that
// the target lies on another file system and the move becomes a copy.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "support/Files.h"
#include "support/LogRecords.h"
#include "support/ProgramRun.h"
#include "text/Utf.h"

namespace zv {
namespace {

namespace fs = std::filesystem;
using test::ProcessResult;
using test::ProgramSandbox;

const std::string kDocumentEnd = "</CIM>\r\n";

std::vector<std::string> logLines(const ProgramSandbox& sandbox) {
    std::vector<std::string> lines;
    for (const test::LogRecord& r : test::parseLogRecords(test::readUtf16Le(sandbox.logPath())))
        lines.push_back(toUtf8(r.withoutStamp()));
    return lines;
}

std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

bool hasPartFile(const std::string& folder) {
    for (const std::string& name : namesIn(folder)) {
        if (name.ends_with(".part"))
            return true;
    }
    return false;
}

class MoveAcrossFileSystems : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(targets_); }

    // A tmpfs of its own for the temporary folder, seen by the program only;
    // the target folder stays on the sandbox's file system.
    void giveTempFolderItsOwnFileSystem() {
        sandbox_.options.tmpfsMounts.push_back({sandbox_.tempPath(), 512 * 1024, false, 0});
    }

    // A dpkg status of `packages` installed packages with long descriptions,
    // in place of the machine's: one class then gives a document of any size.
    void useGeneratedPackages(int packages) {
        const std::string dpkg = sandbox_.folder().file("dpkg");
        fs::create_directories(dpkg);
        std::ofstream status(dpkg + "/status", std::ios::binary);
        const std::string line = " " + std::string(70, 'x') + "\n";
        for (int i = 0; i < packages; ++i) {
            status << "Package: generated-" << i << "\nStatus: install ok installed\nArchitecture: amd64\n"
                   << "Version: 1." << i << "\nDescription: generated package " << i << "\n";
            for (int l = 0; l < 40; ++l)
                status << line;
            status << "\n";
        }
        sandbox_.options.bindMounts.push_back({dpkg, "/var/lib/dpkg"});
        test::writeBytes(list_, "ZVX_SoftwareIdentity\n");
    }

    // The record that announces the copy, parsed: the file system of the
    // temporary folder and the size. Empty when missing.
    std::smatch copyRecord(const std::vector<std::string>& log, std::string& line) const {
        static const std::regex record("\\[Information\\] ZvTarnwick\\.exe!wmain\\| Copying the document to another "
                                       "file system, from=(.+) \\((.+)\\), to=(.+) \\((.+)\\), size=([0-9]+) bytes\\.");
        for (const std::string& l : log) {
            line = l;
            std::smatch m;
            if (std::regex_match(line, m, record))
                return m;
        }
        line.clear();
        return {};
    }

    ProgramSandbox sandbox_;
    const std::string list_ = sandbox_.folder().file("list.cfg");
    const std::string targets_ = sandbox_.folder().file("targets");
};

TEST_F(MoveAcrossFileSystems, ModeFileReplacesTheTargetWithTheWholeDocument) {
    giveTempFolderItsOwnFileSystem();
    useGeneratedPackages(300);
    const std::string target = targets_ + "/out.xml";
    test::writeBytes(target, "an older document");
    const ProcessResult r = sandbox_.run({"/Config:" + list_, "/LogMode:file", "/Output:" + target});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(r.err.ends_with("Saved to file, file=" + target + ".")) << r.err;
    EXPECT_TRUE(namesIn(sandbox_.tempPath()).empty()) << "the temporary document is removed after the copy";
    EXPECT_EQ(namesIn(targets_), std::vector<std::string>{"out.xml"});

    const std::string document = test::readBytes(target);
    EXPECT_TRUE(document.ends_with(kDocumentEnd));
    EXPECT_NE(document.find("<INSTANCE CLASSNAME=\"ZVX_SoftwareIdentity\">"), std::string::npos);
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

    const std::vector<std::string> log = logLines(sandbox_);
    std::string line;
    const std::smatch copy = copyRecord(log, line);
    ASSERT_FALSE(copy.empty()) << "no record of the copy";
    EXPECT_EQ(copy[1].str(), sandbox_.tempPath());
    EXPECT_EQ(copy[2].str(), "tmpfs");
    EXPECT_NE(copy[3].str(), sandbox_.tempPath());
    EXPECT_EQ(std::stoull(copy[5].str()), document.size()) << "the record names the size of the whole document";
    EXPECT_EQ(log.back(), "[Information] ZvTarnwick.exe!Tarnwick::release| Released Wbem communication resources");
}

// A target folder that cannot be written (on a read-only file system of its
// own) fails the copy as it failed the move: exit code 5, the message, and
// the document kept where it is.
TEST_F(MoveAcrossFileSystems, UnwritableTargetFolderEndsWithCodeFiveAndKeepsTheDocument) {
    test::writeBytes(list_, "Zvx_NoSuchClass\n");
    sandbox_.options.tmpfsMounts.push_back({targets_, 64, true, 0});
    const std::string target = targets_ + "/out.xml";
    const ProcessResult r = sandbox_.run({"/Config:" + list_, "/LogMode:file", "/Output:" + target});
    ASSERT_EQ(r.exitCode, 5) << r.err;
    const std::vector<std::string> left = namesIn(sandbox_.tempPath());
    ASSERT_EQ(left.size(), 1u);
    const std::string kept = sandbox_.tempPath() + "/" + left[0];
    EXPECT_TRUE(r.err.ends_with("WMI Properties=0.\nMove file error of output file, file=" + target +
                                ".\nThe document was kept as " + kept + "."))
        << r.err;
    EXPECT_TRUE(test::readBytes(kept).ends_with(kDocumentEnd));
    const std::vector<std::string> log = logLines(sandbox_);
    std::string line;
    EXPECT_FALSE(copyRecord(log, line).empty());
    EXPECT_NE(std::find(log.begin(), log.end(),
                        "[Error] ZvTarnwick.exe!wmain| Move file error of output file, file=" + target + "."),
              log.end());
}

// A reader that keeps opening the target during a large copy sees the old
// file or the whole new one, never a part; the copy is seen under way.
TEST_F(MoveAcrossFileSystems, ReadersNeverSeeAPartialTarget) {
    giveTempFolderItsOwnFileSystem();
    useGeneratedPackages(20000);
    const std::string target = targets_ + "/out.xml";
    const std::string old = "the previous document\n";
    test::writeBytes(target, old);

    std::atomic<bool> done{false};
    ProcessResult r;
    std::thread run([&] {
        r = sandbox_.run({"/Config:" + list_, "/LogMode:file", "/Output:" + target});
        done = true;
    });
    int partSeen = 0;
    int torn = 0;
    std::string seen;
    while (!done) {
        partSeen += hasPartFile(targets_) ? 1 : 0;
        std::ifstream in(target, std::ios::binary | std::ios::ate);
        const auto size = static_cast<std::streamoff>(in.tellg());
        if (size == static_cast<std::streamoff>(old.size()))
            continue;
        // Another file than the old one: it must end where a document ends.
        std::string tail(kDocumentEnd.size(), '\0');
        in.seekg(size - static_cast<std::streamoff>(tail.size()));
        in.read(tail.data(), static_cast<std::streamsize>(tail.size()));
        if (!in || tail != kDocumentEnd) {
            ++torn;
            seen = tail;
        }
    }
    run.join();
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(torn, 0) << "a reader saw a target ending in " << seen;
    EXPECT_GT(partSeen, 0) << "the copy was never seen under way";
    EXPECT_GT(fs::file_size(target), std::uintmax_t{20} << 20);
    EXPECT_TRUE(test::readBytes(target).ends_with(kDocumentEnd));
    EXPECT_FALSE(hasPartFile(targets_));
}

// The program's process in this sandbox: its working directory is the
// sandbox folder, which no other test shares.
pid_t programIn(const ProgramSandbox& sandbox) {
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::error_code ec;
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        if (fs::read_symlink(entry.path() / "cwd", ec) == sandbox.folder().path() && !ec &&
            fs::read_symlink(entry.path() / "exe", ec) == fs::path(test::programPath()) && !ec)
            return static_cast<pid_t>(std::stol(name));
    }
    return 0;
}

// True when the process has the termination signals blocked: it is renaming
// the finished copy into place.
bool blocksTerm(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("SigBlk:", 0) == 0)
            return (std::stoull(line.substr(7), nullptr, 16) >> (SIGTERM - 1) & 1u) != 0;
    }
    return false;
}

// SIGTERM while the part file is being written: the process ends by the
// signal, the part file is gone and the old target is untouched.
TEST_F(MoveAcrossFileSystems, TerminationDuringTheCopyRemovesThePartFile) {
    giveTempFolderItsOwnFileSystem();
    useGeneratedPackages(20000);
    const std::string target = targets_ + "/out.xml";
    const std::string old = "the previous document\n";
    test::writeBytes(target, old);

    std::atomic<bool> done{false};
    ProcessResult r;
    std::thread run([&] {
        r = sandbox_.run({"/Config:" + list_, "/LogMode:file", "/Output:" + target});
        done = true;
    });
    // Stopped with its part file there and outside the rename, the copy is
    // certainly under way when the signal comes.
    bool signalled = false;
    while (!done && !signalled) {
        if (!hasPartFile(targets_))
            continue;
        const pid_t pid = programIn(sandbox_);
        if (pid == 0 || ::kill(pid, SIGSTOP) != 0)
            continue;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (hasPartFile(targets_) && !blocksTerm(pid)) {
            ::kill(pid, SIGTERM);
            signalled = true;
        }
        ::kill(pid, SIGCONT);
    }
    run.join();
    ASSERT_TRUE(signalled) << "the copy ended before it could be interrupted: " << r.err;
    EXPECT_TRUE(r.signal == SIGTERM || r.exitCode == 128 + SIGTERM) << r.exitCode << " " << r.signal;
    EXPECT_EQ(namesIn(targets_), std::vector<std::string>{"out.xml"}) << "no part file is left";
    EXPECT_EQ(test::readBytes(target), old);
}

} // namespace
} // namespace zv
