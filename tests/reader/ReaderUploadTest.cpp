// The fleet as an operator runs it: hosts of their own (host name, machine
// ID, journal) upload with systemd-journal-upload over HTTP on loopback to
// one systemd-journal-remote, in two waves, and the reader reads the
// collector's folder.

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "reader/Collector.h"
#include "reader/ReaderRun.h"
#include "support/Files.h"
#include "support/ProgramRun.h"
#include "support/TempFolder.h"

namespace zv {
namespace {

const std::string kMachineScript = test::machineScript();
constexpr const char* kUpload = "/lib/systemd/systemd-journal-upload";

// A port of loopback that nothing listens on just now.
int freePort() {
    // Returns 0 if any step fails, which the caller checks for. The socket is closed before the
    // return so that the collector can bind the same port, so the number should be used at once.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    // The port in the zeroed address is 0, which makes the kernel pick a free one; getsockname
    // then writes the choice into the same struct, in network byte order.
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    if (fd >= 0)
        ::close(fd);
    return port;
}

// Probes by a real connection, closed at once without sending anything; a refused connection and a
// failed socket call both count as not listening.
bool listens(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool ok = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0)
        ::close(fd);
    return ok;
}

// The collector, listening until the test ends.
class Collector {
public:
    // The child turns into the collector at execl, which returns only on failure. It then leaves
    // through _exit, so the copied test process runs no exit handlers or destructors. The
    // constructor reports nothing: a collector that did not start shows up later, when listens()
    // stays false.
    Collector(const std::string& folder, int port) {
        pid_ = ::fork();
        if (pid_ == 0) {
            const std::string listen = "--listen-http=127.0.0.1:" + std::to_string(port);
            const std::string output = "--output=" + folder + "/";
            ::execl(test::kJournalRemote, test::kJournalRemote, listen.c_str(), output.c_str(), "--split-mode=host",
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    // Stopped, its files closed.
    void stop() {
        // A failed fork and an earlier stop() both leave -1 here. The guard matters because kill()
        // with -1 signals every process it may reach, and with 0 the test's own process group.
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGTERM);
        // Waiting for the exit, not just sending the signal, is what lets the caller read the
        // journal file straight after stop().
        int status = 0;
        ::waitpid(pid_, &status, 0);
        // The test stops the collector itself and the destructor calls stop() again; with -1 that
        // second call does nothing.
        pid_ = -1;
    }
    // Covers the tests' early returns: a failed ASSERT before the explicit stop() would otherwise
    // leave the collector running.
    ~Collector() { stop(); }

private:
    pid_t pid_ = -1;
};

class ReaderUpload : public ::testing::Test {
protected:
    // GTEST_SKIP returns from SetUp and the test body is then not run, so every test of this
    // fixture needs root and the upload program, the certificate test included.
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "machines of their own need root (namespaces)";
        if (!std::filesystem::exists(kUpload))
            GTEST_SKIP() << "systemd-journal-upload missing (package systemd-journal-remote)";
    }

    // One run of the program on the host, then its journal uploaded; the
    // upload's state stays with the host, so a second wave sends only
    // what is new.
    void runAndUpload(const std::string& host, const std::string& machineId, int port) {
        // Each call starts the machine script anew, so the state file lies in the test's folder
        // and is named after the host: web-001 finds its own state again in the second wave.
        const std::string state = folder_.file(host + ".state");
        // The order matters: the program writes its records, the sync gets them into the journal
        // files, and only then does the upload read them. With --follow=no the upload ends after
        // the present entries instead of waiting for more. Exit code 90 means the program failed,
        // 91 the upload.
        const std::string script = "export TMPDIR=" + test::shellQuoted(folder_.path()) + "\n" + test::shellQuoted(test::programPath()) +
                                   " /Config:" + test::shellQuoted(list_) + " 2>/dev/null || exit 90\n"
                                   "journalctl --sync\n" +
                                   kUpload + " --url=http://127.0.0.1:" + std::to_string(port) +
                                   " --follow=no --save-state=" + test::shellQuoted(state) + " || exit 91\n";
        const test::ProcessResult r =
            test::runProcess({"/bin/bash", kMachineScript, host, machineId, "/bin/bash", "-c", script});
        // A failed ASSERT leaves only this helper, so the loop in the test still goes on to the
        // next host.
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }

    // Must stay declared before list_, whose initializer already writes a file into this folder;
    // members are built in the order of declaration.
    test::TempFolder folder_;
    std::string list_ = [this] {
        const std::string path = folder_.file("list.cfg");
        test::writeBytes(path, "ZVX_OperatingSystem\nZVX_ComputerSystem\n");
        return path;
    }();
};

TEST_F(ReaderUpload, TwoWavesOfHostsBehindOneAddress) {
    const std::string remote = folder_.file("remote");
    std::filesystem::create_directories(remote);
    const int port = freePort();
    ASSERT_NE(port, 0);
    Collector collector(remote, port);
    // Waits for the collector to open its port, up to 200 tries 10 ms apart, so about two seconds;
    // the assertion after the loop decides.
    for (int i = 0; i < 200 && !listens(port); ++i)
        ::usleep(10000);
    ASSERT_TRUE(listens(port));
    for (int wave = 0; wave < 2; ++wave)
        for (const char* host : {"web-001", "web-002"})
            runAndUpload(host, std::string(host) == "web-001" ? std::string(32, '1') : std::string(32, '2'), port);
    // Has to come before the reader runs, so that it finds a finished file and not one still being
    // written.
    collector.stop();
    // Split by the sender's address: every host of loopback in one file.
    EXPECT_EQ(test::filesIn(remote), std::vector<std::string>{"remote-127.0.0.1.journal"});

    const test::ProcessResult all = test::runReader({"--directory", remote, "list", "--json"});
    ASSERT_EQ(all.exitCode, 0) << all.err;
    const auto lines = test::parseJsonLines(all.out);
    ASSERT_EQ(lines.size(), 4u) << all.out;
    for (const auto& l : lines)
        EXPECT_EQ(l.at("verdict"), "complete");

    // One run for each host is expected, although both hosts' records lie in the same file: the
    // reader must tell hosts apart by the records, not by the file name.
    const test::ProcessResult latest = test::runReader({"--directory", remote, "list", "--json", "--latest"});
    ASSERT_EQ(latest.exitCode, 0) << latest.err;
    const auto newest = test::parseJsonLines(latest.out);
    ASSERT_EQ(newest.size(), 2u) << latest.out;
    EXPECT_EQ(newest[0].at("run_id"), lines[2].at("run_id")) << "the second wave's";
    EXPECT_EQ(newest[1].at("run_id"), lines[3].at("run_id"));

    // Repeated --host options add up: naming both hosts gives all four runs again.
    const test::ProcessResult one =
        test::runReader({"--directory", remote, "list", "--json", "--host", "web-001", "--host", "web-002"});
    EXPECT_EQ(test::parseJsonLines(one.out).size(), 4u) << one.out;

    const std::string out = folder_.file("out");
    std::filesystem::create_directories(out);
    // The second pass extracts into a folder that already holds the documents. It must succeed too
    // and add no files under other names, so the count stays at 4 and does not become 8.
    for (int run = 0; run < 2; ++run) {
        const test::ProcessResult extracted = test::runReader({"--directory", remote, "extract", "--output", out});
        EXPECT_EQ(extracted.exitCode, 0) << "run " << run << ": " << extracted.err;
    }
    EXPECT_EQ(test::filesIn(out).size(), 4u);
}

// What Debian 12's collector offers against senders it does not know.
TEST_F(ReaderUpload, CollectorCannotCheckClientCertificates) {
    // The list file holds class names, not certificates; what is tested is that the option itself
    // is refused, whatever the file contains.
    const test::ProcessResult r = test::runProcess({test::kJournalRemote, "--listen-https=127.0.0.1:1",
                                                    "--trust=" + list_, "--output=" + folder_.file("x/")});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.err.find("Option --trust is not available."), std::string::npos) << r.err;
}

} // namespace
} // namespace zv
