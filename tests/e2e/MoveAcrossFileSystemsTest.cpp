// The real binary with its temporary folder on a tmpfs of its own, so that
// the target lies on another file system and the move becomes a copy.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <poll.h>
#include <fcntl.h>
#include <sys/fanotify.h>
#include <sys/stat.h>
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
    MoveAcrossFileSystems() { fs::create_directories(targets_); }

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

// The default target copied across: a document at its name stays, and the
// copy goes to the next free numbered name, never over it.
TEST_F(MoveAcrossFileSystems, DefaultTargetIsCopiedToTheNextFreeName) {
    giveTempFolderItsOwnFileSystem();
    test::writeBytes(list_, "ZVX_ComputerSystem\n");
    fs::copy_file(test::programPath(), targets_ + "/ZvTarnwick");
    // The names of the coming seconds are taken, plain and "-2".
    std::vector<std::string> taken;
    const std::time_t now = std::time(nullptr);
    for (std::time_t t = now; t < now + 30; ++t) {
        std::tm local{};
        ::localtime_r(&t, &local);
        char stamp[64];
        std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
        for (const char* suffix : {"", "-2"}) {
            taken.push_back(targets_ + "/ZvTarnwick-" + stamp + suffix + ".xml");
            test::writeBytes(taken.back(), "an earlier document");
        }
    }
    const ProcessResult r = test::runProcess({targets_ + "/ZvTarnwick", "/Config:" + list_, "/LogMode:file"},
                                             sandbox_.options);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.err, m, std::regex("Saved to file, file=(.*-3\\.xml)\\.$"))) << r.err;
    EXPECT_TRUE(test::readBytes(m[1].str()).ends_with(kDocumentEnd));
    for (const std::string& t : taken)
        EXPECT_EQ(test::readBytes(t), "an earlier document") << t;
    EXPECT_FALSE(hasPartFile(targets_));
    EXPECT_TRUE(namesIn(sandbox_.tempPath()).empty());
    std::string line;
    EXPECT_FALSE(copyRecord(logLines(sandbox_), line).empty());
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

// Holds the first read of a file on one file system until let go, through
// fanotify's permission events: the program then waits inside the copy for
// as long as the test needs, however fast the file systems are.
class ReadGate {
public:
    ReadGate() = default;
    ~ReadGate() { release(); }
    ReadGate(const ReadGate&) = delete;
    ReadGate& operator=(const ReadGate&) = delete;

    // Every read on the file system that holds `folder`.
    bool watch(const std::string& folder) {
        fd_ = ::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_LARGEFILE);
        return fd_ >= 0 &&
               ::fanotify_mark(fd_, FAN_MARK_ADD | FAN_MARK_MOUNT, FAN_ACCESS_PERM, AT_FDCWD, folder.c_str()) == 0;
    }

    // True once a read is held; false when `done` came first.
    bool waitForRead(const std::atomic<bool>& done) {
        pollfd ready{fd_, POLLIN, 0};
        while (!done) {
            if (::poll(&ready, 1, 20) <= 0)
                continue;
            fanotify_event_metadata event{};
            if (::read(fd_, &event, sizeof event) < static_cast<ssize_t>(sizeof event))
                continue;
            held_ = event.fd;
            return true;
        }
        return false;
    }

    // Lets the held read and every later one go.
    void release() {
        if (held_ >= 0) {
            const fanotify_response allow{held_, FAN_ALLOW};
            [[maybe_unused]] const ssize_t n = ::write(fd_, &allow, sizeof allow);
            ::close(held_);
            held_ = -1;
        }
        // Closing answers whatever else waits with "allow".
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
    int held_ = -1;
};

class CopyUnderWay : public MoveAcrossFileSystems {
protected:
    void SetUp() override {
        giveTempFolderItsOwnFileSystem();
        useGeneratedPackages(20000);
        test::writeBytes(target_, old_);
    }

    void start() {
        sandbox_.options.started = [this](int pid) { pid_ = pid; };
        run_ = std::thread([this] {
            result_ = sandbox_.run({"/Config:" + list_, "/LogMode:file", "/Output:" + target_});
            done_ = true;
        });
    }

    // Holds the program in the copy's first read of its temporary document,
    // the part file already made: the only reads on its private temporary
    // file system are the copy's. False when that did not come about.
    bool holdInTheCopy() {
        struct stat outside {};
        if (::stat(sandbox_.tempPath().c_str(), &outside) != 0)
            return false;
        // The program's view of its temporary folder, once its tmpfs is there.
        std::string inside;
        while (!done_ && inside.empty()) {
            struct stat st {};
            const std::string view = "/proc/" + std::to_string(pid_) + "/root" + sandbox_.tempPath();
            if (pid_ != 0 && ::stat(view.c_str(), &st) == 0 && st.st_dev != outside.st_dev)
                inside = view;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return !inside.empty() && gate_.watch(inside) && gate_.waitForRead(done_) && hasPartFile(targets_);
    }

    const std::string target_ = targets_ + "/out.xml";
    const std::string old_ = "the previous document\n";
    ReadGate gate_;
    std::atomic<bool> done_{false};
    std::atomic<pid_t> pid_{0};
    ProcessResult result_;
    std::thread run_;
};

// A reader that keeps opening the target during a large copy sees the old
// file or the whole new one, never a part.
TEST_F(CopyUnderWay, ReadersNeverSeeAPartialTarget) {
    std::atomic<bool> reading{true};
    int torn = 0;
    std::string seen;
    std::thread reader([&] {
        while (reading) {
            std::ifstream in(target_, std::ios::binary | std::ios::ate);
            const auto size = static_cast<std::streamoff>(in.tellg());
            if (size == static_cast<std::streamoff>(old_.size()))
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
    });
    start();
    const bool held = holdInTheCopy();
    const std::string duringTheCopy = test::readBytes(target_);
    gate_.release();
    run_.join();
    reading = false;
    reader.join();
    ASSERT_TRUE(held) << "the copy was never caught under way: " << result_.err;
    EXPECT_EQ(duringTheCopy, old_);
    ASSERT_EQ(result_.exitCode, 0) << result_.err;
    EXPECT_EQ(torn, 0) << "a reader saw a target ending in " << seen;
    EXPECT_GT(fs::file_size(target_), std::uintmax_t{20} << 20);
    EXPECT_TRUE(test::readBytes(target_).ends_with(kDocumentEnd));
    EXPECT_EQ(namesIn(targets_), std::vector<std::string>{"out.xml"});
}

// SIGTERM while the part file is being written: the process ends by the
// signal, the part file is gone and the old target is untouched.
TEST_F(CopyUnderWay, TerminationDuringTheCopyRemovesThePartFile) {
    start();
    const bool held = holdInTheCopy();
    if (held)
        ::kill(pid_, SIGTERM);
    gate_.release();
    run_.join();
    ASSERT_TRUE(held) << "the copy was never caught under way: " << result_.err;
    EXPECT_TRUE(result_.signal == SIGTERM || result_.exitCode == 128 + SIGTERM)
        << result_.exitCode << " " << result_.signal;
    EXPECT_EQ(namesIn(targets_), std::vector<std::string>{"out.xml"}) << "no part file is left";
    EXPECT_EQ(test::readBytes(target_), old_);
}

} // namespace
} // namespace zv
