/*
 * Reads records back from a private journald and controls that daemon for tests of stalls and
 * crashes. readDelivery and readEntries build the matches, readMatching polls journalctl until
 * enough entries are there, and parseExport turns its output into maps. Pause, resume and restart
 * go through privateJournald, which checks the process behind the pid file before a signal is
 * sent. StandInJournal stands apart from these, as a bare datagram socket.
 */
#include "support/TestJournal.h"

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace zv::test {

namespace {

constexpr const char* kSocket = "/run/systemd/journal/socket";

// Connecting a datagram socket sends nothing and fails when no socket is bound there, so a
// leftover socket file counts as not listening.
bool journalListens() {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, kSocket, sizeof address.sun_path - 1);
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

std::string runForOutput(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return out;
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    ::pclose(pipe);
    return out;
}

// Makes one shell word: it's becomes 'it'\''s', closing the quotes, adding an escaped one and
// opening them again.
std::string quoted(const std::string& text) {
    std::string q = "'";
    for (const char c : text) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

// The export format: NAME=value lines, or NAME, a newline, a 64-bit
// little-endian length, the bytes and a newline; a blank line ends an entry.
std::vector<JournalEntry> parseExport(const std::string& text) {
    std::vector<JournalEntry> entries;
    JournalEntry entry;
    std::size_t at = 0;
    while (at < text.size()) {
        if (text[at] == '\n') {
            if (!entry.empty())
                entries.push_back(std::move(entry));
            // A moved-from map has no defined content, so it is emptied before the next entry.
            entry.clear();
            ++at;
            continue;
        }
        const std::size_t lineEnd = text.find('\n', at);
        const std::size_t equals = text.find('=', at);
        // Cut-off output ends the parsing here and at the breaks below; the fields read so far
        // still form the last entry.
        if (lineEnd == std::string::npos)
            break;
        // An '=' beyond the line end belongs to later data, which marks this line as a bare name
        // with a binary value.
        if (equals != std::string::npos && equals < lineEnd) {
            entry[text.substr(at, equals - at)] = text.substr(equals + 1, lineEnd - equals - 1);
            at = lineEnd + 1;
            continue;
        }
        const std::string name = text.substr(at, lineEnd - at);
        at = lineEnd + 1;
        if (at + 8 > text.size())
            break;
        std::uint64_t length = 0;
        // Goes from the highest byte down: 05 01 00 00 00 00 00 00 gives 0x0105, so 261.
        for (int i = 7; i >= 0; --i)
            length = (length << 8) | static_cast<unsigned char>(text[at + static_cast<std::size_t>(i)]);
        at += 8;
        if (at + length > text.size())
            break;
        entry[name] = text.substr(at, length);
        at += length + 1;
    }
    if (!entry.empty())
        entries.push_back(std::move(entry));
    return entries;
}

} // namespace

// The variable comes first, so without it the journal's socket is not even tried.
std::string testJournalUnavailable() {
    const char* kind = std::getenv("ZV_TEST_JOURNAL");
    if (kind == nullptr || std::string(kind) != "private")
        return "no private test journal: run the tests through scripts/with-test-journal.sh "
               "(scripts/run-tests.sh does)";
    if (!journalListens())
        return std::string("the private test journal does not listen at ") + kSocket;
    return {};
}

namespace {

// Each turn reads the full list anew. After 20 seconds the result may hold fewer entries than
// expected, so callers check its size. `matches` enters the shell command as it stands and must
// already be quoted.
std::vector<JournalEntry> readMatching(const std::string& matches, std::size_t expected) {
    const std::string command = "journalctl --no-pager -q -o export " + quoted("SYSLOG_IDENTIFIER=Zv Tarnwick") +
                                " " + matches + " 2>/dev/null";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::vector<JournalEntry> entries;
    for (;;) {
        // Best effort: the loop reads again until the deadline anyway.
        [[maybe_unused]] const int synced = std::system("journalctl --sync >/dev/null 2>&1");
        entries = parseExport(runForOutput(command));
        if (entries.size() >= expected || std::chrono::steady_clock::now() > deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return entries;
}

// The links under /proc/PID/ns hold text such as mnt:[4026531840] and not a real path, so the link
// is read and not followed.
std::string linkOf(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path target = std::filesystem::read_symlink(path, ec);
    return ec ? std::string() : target.string();
}

// The private journald's number, only when it is certainly that one.
int privateJournald() {
    const char* pidFile = std::getenv("ZV_TEST_JOURNALD_PIDFILE");
    const char* binary = std::getenv("ZV_TEST_JOURNALD");
    const char* space = std::getenv("ZV_TEST_JOURNAL_NAMESPACE");
    if (!testJournalUnavailable().empty() || pidFile == nullptr || binary == nullptr || space == nullptr)
        return 0;
    // The machine's journald lives in the first mount namespace, never in
    // the private one of with-test-journal.sh.
    const std::string ours = linkOf("/proc/self/ns/mnt");
    if (ours.empty() || ours != space || ours == linkOf("/proc/1/ns/mnt"))
        return 0;
    int pid = 0;
    std::ifstream(pidFile) >> pid;
    // An unreadable file gives 0. To kill, 0 and negative numbers mean whole groups of processes,
    // and 1 is init.
    if (pid <= 1)
        return 0;
    const std::string proc = "/proc/" + std::to_string(pid);
    // A stale pid file may name a number since reused, so both the namespace and the running
    // binary must fit.
    if (linkOf(proc + "/ns/mnt") != ours || linkOf(proc + "/exe") != std::filesystem::canonical(binary).string())
        return 0;
    return pid;
}

bool signalJournald(int signal) {
    const int pid = privateJournald();
    return pid != 0 && ::kill(pid, signal) == 0;
}

bool gone(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return true;
    // The command name may itself hold a ')', so the last one counts: in "42 (a) b) Z 1" the state
    // two places on is Z. A zombie has ended even if its parent has not waited for it yet.
    const std::size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && (line[close + 2] == 'Z' || line[close + 2] == 'X');
}

} // namespace

StandInJournal::StandInJournal(const std::string& path) : path_(path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

StandInJournal::~StandInJournal() {
    vanish();
}

std::string StandInJournal::receive() const {
    std::string datagram(1 << 20, '\0');
    // Returns at once when nothing waits; an empty datagram looks the same as none.
    const ssize_t n = fd_ < 0 ? -1 : ::recv(fd_, datagram.data(), datagram.size(), MSG_DONTWAIT);
    datagram.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return datagram;
}

void StandInJournal::vanish() {
    // After a test has called vanish(), the destructor must not unlink a name that another socket
    // may have bound since.
    if (fd_ < 0)
        return;
    ::unlink(path_.c_str());
    ::close(fd_);
    fd_ = -1;
}

std::vector<JournalEntry> readEntries(const std::vector<std::string>& matches, std::size_t expected) {
    std::string joined;
    for (const std::string& m : matches)
        joined += " " + quoted(m);
    return readMatching(joined, expected);
}

bool pauseTestJournal() {
    // SIGSTOP cannot be caught: the daemon stops reading while its socket stays bound, so senders
    // meet a queue that fills up.
    return signalJournald(SIGSTOP);
}

bool resumeTestJournal() {
    return signalJournald(SIGCONT);
}

bool restartTestJournalEmpty(const std::string& storage, const std::string& settings) {
    const int pid = privateJournald();
    if (pid == 0 || ::kill(pid, SIGKILL) != 0)
        return false;
    // /run/systemd is the private namespace's own; read after the other
    // settings there, this one wins.
    std::ofstream("/run/systemd/journald.conf.d/zz-zv-storage.conf", std::ios::trunc)
        << "[Journal]\nStorage=" << storage << "\n" << settings;
    // Waits up to 2 seconds (200 times 10 ms), because the stored files may go only when the old
    // daemon can no longer write.
    for (int i = 0; i < 200 && !gone(pid); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!gone(pid))
        return false;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/run/log/journal", ec))
        std::filesystem::remove_all(entry.path(), ec);
    // Not null here: privateJournald has already required this variable and that of the pid file.
    const std::string binary = std::getenv("ZV_TEST_JOURNALD");
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    // A session of its own keeps signals from the test's terminal away from the daemon.
    if (child == 0) {
        ::setsid();
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        // Its own messages to its (closed) standard error, never to the
        // machine's kernel log.
        ::setenv("SYSTEMD_LOG_TARGET", "console", 1);
        ::execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // exec keeps the pid, so this is the new daemon's number and later calls of privateJournald
    // find it.
    std::ofstream(std::getenv("ZV_TEST_JOURNALD_PIDFILE"), std::ios::trunc) << child << "\n";
    // Listening again once its socket takes a connection.
    for (int i = 0; i < 500; ++i) {
        // Until its exec the child still shows the test's own binary, hence the look at the link;
        // 500 turns of 10 ms make about 5 seconds.
        if (linkOf("/proc/" + std::to_string(child) + "/exe") == std::filesystem::canonical(binary).string() &&
            journalListens())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

std::vector<JournalEntry> readDelivery(const std::string& date, const std::string& time, std::size_t expected,
                                       int pid) {
    // journald fills in _PID itself, which keeps out records that another process wrote with the
    // same date and time.
    return readMatching("_PID=" + std::to_string(pid != 0 ? pid : ::getpid()) + " " + quoted("STRING_8=" + date) +
                            " " + quoted("STRING_9=" + time),
                        expected);
}

} // namespace zv::test
