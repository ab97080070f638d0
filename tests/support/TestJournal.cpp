#include "support/TestJournal.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace zv::test {

namespace {

constexpr const char* kSocket = "/run/systemd/journal/socket";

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
            entry.clear();
            ++at;
            continue;
        }
        const std::size_t lineEnd = text.find('\n', at);
        const std::size_t equals = text.find('=', at);
        if (lineEnd == std::string::npos)
            break;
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

std::string testJournalUnavailable() {
    const char* kind = std::getenv("ZV_TEST_JOURNAL");
    if (kind == nullptr || std::string(kind) != "private")
        return "no private test journal: run the tests through scripts/with-test-journal.sh "
               "(scripts/run-tests.sh does)";
    if (!journalListens())
        return std::string("the private test journal does not listen at ") + kSocket;
    return {};
}

std::vector<JournalEntry> readDelivery(const std::string& date, const std::string& time, std::size_t expected,
                                       int pid) {
    const std::string command = "journalctl --no-pager -q -o export _PID=" + std::to_string(pid != 0 ? pid : ::getpid()) +
                                " " + quoted("SYSLOG_IDENTIFIER=Zv Tarnwick") + " " + quoted("STRING_8=" + date) +
                                " " + quoted("STRING_9=" + time) + " 2>/dev/null";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::vector<JournalEntry> entries;
    for (;;) {
        std::system("journalctl --sync >/dev/null 2>&1");
        entries = parseExport(runForOutput(command));
        if (entries.size() >= expected || std::chrono::steady_clock::now() > deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return entries;
}

} // namespace zv::test
