// The event log is the systemd journal: one journal entry per record, sent
// on a socket of our own in the journal's native protocol, so that a stalled
// journal cannot hold the run for ever, and read back through libsystemd,
// which is loaded when a source is registered.

#include "platform/EventLog.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <new>
#include <string>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "platform/Handles.h"
#include "platform/Journal.h"
#include "platform/JournalFields.h"
#include "platform/System.h"
#include "platform/posix/JournalLibrary.h"
#include "text/Utf.h"
#include "text/WideFormat.h"

namespace zv::platform {

namespace {

std::uint32_t lastError() {
    return static_cast<std::uint32_t>(errno);
}

// A datagram socket connects only when a journal is bound at the path. The
// socket is the run's own: its send timeout bounds every record.
std::uint32_t connectJournal(const std::string& path, UniqueFile& socket) {
    socket.reset();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return ENAMETOOLONG;
    std::memcpy(address.sun_path, path.data(), path.size());
    UniqueFile opened(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!opened.isOpen())
        return lastError();
    const int s = opened.get();
    const timeval timeout{kEventSendTimeoutSeconds, 0};
    // Room for a whole record in one datagram where the system allows it.
    const int bufferBytes = 8 * 1024 * 1024;
    if (::setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout) != 0)
        return lastError();
    ::setsockopt(s, SOL_SOCKET, SO_SNDBUF, &bufferBytes, sizeof bufferBytes);
    int result;
    do {
        result = ::connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (result != 0 && errno == EINTR);
    if (result != 0)
        return lastError();
    socket = std::move(opened);
    return 0;
}

// A send that ran out of time says so.
std::uint32_t sendError() {
    return errno == EAGAIN || errno == EWOULDBLOCK ? ETIMEDOUT : lastError();
}

std::uint32_t sendParts(const EventLogSystem& system, int fd, std::vector<iovec>& parts) {
    msghdr message{};
    message.msg_iov = parts.data();
    message.msg_iovlen = parts.size();
    ssize_t sent;
    do {
        sent = system.send(fd, &message, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent < 0 ? sendError() : 0;
}

// A record too large for one datagram goes as a sealed memory file whose
// descriptor is the whole message.
std::uint32_t sendAsMemoryFile(const EventLogSystem& system, int fd, const std::vector<iovec>& parts) {
    const UniqueFile file(::memfd_create("zv-journal-record", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (!file.isOpen())
        return lastError();
    const int memory = file.get();
    std::uint32_t error = 0;
    for (const iovec& part : parts) {
        const auto* at = static_cast<const char*>(part.iov_base);
        std::size_t left = part.iov_len;
        while (left > 0 && error == 0) {
            const ssize_t n = ::write(memory, at, left);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                error = n < 0 ? lastError() : EIO;
            else {
                at += n;
                left -= static_cast<std::size_t>(n);
            }
        }
    }
    if (error == 0 && ::fcntl(memory, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0)
        error = lastError();
    if (error == 0) {
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
        msghdr message{};
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(header), &memory, sizeof memory);
        ssize_t sent;
        do {
            sent = system.send(fd, &message, MSG_NOSIGNAL);
        } while (sent < 0 && errno == EINTR);
        if (sent < 0)
            error = sendError();
    }
    return error;
}

// The native form of a field: NAME=value and a line feed, or, for a value
// that holds a line feed or is binary, the name, a line feed, the length
// as 64-bit little-endian, the bytes and a line feed.
void appendField(std::string& out, std::string_view name, std::string_view value) {
    if (value.find('\n') == std::string_view::npos) {
        out.append(name).append("=").append(value).append("\n");
        return;
    }
    out.append(name).append("\n");
    std::uint64_t length = value.size();
    for (int i = 0; i < 8; ++i) {
        out.push_back(static_cast<char>(length & 0xFF));
        length >>= 8;
    }
    out.append(value).append("\n");
}

bool equalsIgnoringCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i];
        char16_t y = b[i];
        if (x >= u'a' && x <= u'z')
            x = static_cast<char16_t>(x - u'a' + u'A');
        if (y >= u'a' && y <= u'z')
            y = static_cast<char16_t>(y - u'a' + u'A');
        if (x != y)
            return false;
    }
    return true;
}

// Only the local journal can be written; a remote server cannot be reached.
bool isLocalServer(std::u16string_view server) {
    if (server.empty() || server == u"." || server == u"127.0.0.1" || server == u"::1" ||
        equalsIgnoringCase(server, u"localhost"))
        return true;
    std::u16string name;
    return computerName(name) == 0 && equalsIgnoringCase(server, name);
}

int priorityOf(std::uint16_t type) {
    switch (type) {
    case EVENTLOG_ERROR_TYPE:
        return 3;
    case EVENTLOG_WARNING_TYPE:
        return 4;
    default:
        return 6;
    }
}

std::u16string_view typeName(std::uint16_t type) {
    switch (type) {
    case EVENTLOG_ERROR_TYPE:
        return u"error";
    case EVENTLOG_WARNING_TYPE:
        return u"warning";
    case EVENTLOG_INFORMATION_TYPE:
        return u"information";
    default:
        return u"event";
    }
}

// One line: line breaks and runs of blanks become one blank.
void appendOneLine(std::string& out, std::u16string_view text) {
    std::u16string line;
    bool blank = true;
    for (const char16_t c : text) {
        const bool isBlank = c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
        if (isBlank) {
            if (!blank)
                line.push_back(u' ');
            blank = true;
        } else {
            line.push_back(c);
            blank = false;
        }
    }
    if (!line.empty() && line.back() == u' ')
        line.pop_back();
    appendUtf8(out, line);
}

} // namespace

// Room for "DATA", a line feed and the 64-bit length.
const std::size_t EventDataBuffer::kReserved = 16;

std::uint32_t EventDataBuffer::allocate(std::size_t capacity) {
    release();
    if (capacity > SIZE_MAX - kReserved)
        return ENOMEM;
    storage_.reset(new (std::nothrow) unsigned char[kReserved + capacity]);
    if (!storage_)
        return ENOMEM;
    capacity_ = capacity;
    return 0;
}

// The connection to the journal and what every record of this source
// carries.
struct EventSource::State {
    UniqueFile socket;
    std::string source;
    std::string delivery;
};

EventSource::EventSource(const EventLogSystem& system) : system_(system) {}

EventSource::~EventSource() {
    deregister();
}

std::uint32_t EventSource::registerSource(std::u16string_view server, std::u16string_view source,
                                          std::u16string_view delivery) {
    deregister();
    libraryFailure_.clear();
    notRunning_.clear();
    if (!isLocalServer(server))
        return EHOSTUNREACH;
    // Without libsystemd the records could not be read back: none is sent.
    if (const std::uint32_t error = posix::journalLibrary().load(system_.library, libraryFailure_))
        return error;
    auto state = std::make_unique<State>();
    if (const std::uint32_t error = connectJournal(toSystemBytes(system_.endpoint), state->socket)) {
        // No socket, or one that nothing listens at any more.
        if (error == ENOENT || error == ECONNREFUSED)
            notRunning_ = u"No journal is running at " + system_.endpoint + u".";
        return error;
    }
    state->source = toUtf8(source);
    state->delivery = toUtf8(delivery);
    state_ = std::move(state);
    return 0;
}

std::uint32_t EventSource::report(std::uint16_t type, std::uint16_t category, std::uint32_t eventId,
                                  std::span<const std::u16string> strings, EventDataBuffer& data,
                                  std::size_t length) {
    if (!state_ || data.data() == nullptr || length > data.capacity() || strings.size() > journal::kStrings.size())
        return EINVAL;

    std::string fields;
    fields.reserve(512);
    appendField(fields, journal::kIdentifier, state_->source);
    appendField(fields, journal::kPriority, std::to_string(priorityOf(type)));
    appendField(fields, journal::kEventType, std::to_string(type));
    appendField(fields, journal::kEventId, std::to_string(eventId));
    appendField(fields, journal::kEventCode, std::to_string(eventId & 0xFFFFu));
    appendField(fields, journal::kEventCategory, std::to_string(category));
    appendField(fields, journal::kRunId, state_->delivery);
    std::string message = state_->source + " " + std::string(toUtf8(typeName(type))) + " " +
                          std::to_string(eventId & 0xFFFFu) + ":";
    std::string text;
    for (std::size_t i = 0; i < strings.size(); ++i) {
        text.clear();
        appendUtf8(text, strings[i]);
        appendField(fields, journal::kStrings[i], text);
        message += i == 0 ? " " : "; ";
        appendOneLine(message, strings[i]);
    }
    appendField(fields, journal::kMessage, message);

    // The name and length go into the room in front of the bytes, so the
    // data is handed over as it is.
    constexpr std::size_t kNamed = journal::kData.size() + 1;
    unsigned char* named = data.data() - kNamed - 8;
    std::memcpy(named, journal::kData.data(), journal::kData.size());
    std::memcpy(named + journal::kData.size(), "\n", 1);
    std::uint64_t size = length;
    for (std::size_t i = 0; i < 8; ++i) {
        named[kNamed + i] = static_cast<unsigned char>(size & 0xFF);
        size >>= 8;
    }
    static char lineFeed = '\n';
    std::vector<iovec> parts{iovec{fields.data(), fields.size()},
                             iovec{named, kNamed + 8 + length}, iovec{&lineFeed, 1}};

    const std::uint32_t error = sendParts(system_, state_->socket.get(), parts);
    if (error == EMSGSIZE || error == ENOBUFS)
        return sendAsMemoryFile(system_, state_->socket.get(), parts);
    return error;
}

namespace {

// One look at the journal as it is now: the numbers of this delivery's
// records found in it, marked in `seen`, of one boot only. That is this
// process's own boot where the journal names it; else the one boot of the
// first record, for in a container whose manager shows a boot ID of its
// own (systemd-nspawn), a service whose /proc/sys is remounted
// (ProtectKernelTunables=) reads the kernel's, not the one the journal
// writes.
std::uint32_t lookForRecords(JournalReader& reader, std::string_view numberField, const std::string& ownBoot,
                             std::vector<bool>& seen, std::uint32_t& found) {
    // Only short fields are read; a large one (the binary data) would
    // otherwise be decompressed whole each time an entry is looked at.
    constexpr std::size_t kNumberLimit = 64;
    std::string value;
    std::string boot;
    std::string firstBoot;
    std::vector<bool> ownSeen(seen.size(), false);
    std::uint32_t ownFound = 0;
    bool cut = false;
    for (;;) {
        bool more = false;
        if (const std::uint32_t error = reader.next(more))
            return error;
        if (!more)
            break;
        if (!reader.field(numberField, kNumberLimit, value, cut))
            continue;
        char* end = nullptr;
        errno = 0;
        const unsigned long n = std::strtoul(value.c_str(), &end, 10);
        if (errno != 0 || end == value.c_str() || *end != '\0' || n == 0 || n >= seen.size())
            continue;
        if (!reader.field(journal::kBootId, kNumberLimit, boot, cut))
            continue;
        if (boot == ownBoot) {
            if (!ownSeen[n]) {
                ownSeen[n] = true;
                ++ownFound;
            }
            continue;
        }
        if (firstBoot.empty())
            firstBoot = boot;
        if (boot != firstBoot || seen[n])
            continue;
        seen[n] = true;
        ++found;
    }
    if (ownFound > 0) {
        seen.swap(ownSeen);
        found = ownFound;
    }
    return 0;
}

} // namespace

std::uint32_t EventSource::confirm(std::size_t numberString, std::uint32_t count, std::uint32_t& found,
                                   std::u16string& unreadable) const {
    found = 0;
    unreadable.clear();
    if (numberString < 1 || numberString > journal::kStrings.size())
        return EINVAL;
    // Unregistered, nothing can be this source's.
    static const std::string kNone;
    const std::string& delivery = state_ ? state_->delivery : kNone;
    const std::string& source = state_ ? state_->source : kNone;
    const std::string_view numberField = journal::kStrings[numberString - 1];
    // Only what this process sent in this boot counts: anyone may send
    // entries of this source, and a reader of the journal may copy RUN_ID.
    const std::string process = std::string(journal::kPid) + "=" + std::to_string(::getpid());
    std::string boot;
    sd_id128_t bootId{};
    if (posix::journalLibrary().isLoaded() && posix::journalLibrary().functions().getBootId(&bootId) >= 0) {
        for (const std::uint8_t b : bootId.bytes) {
            boot += "0123456789abcdef"[b >> 4];
            boot += "0123456789abcdef"[b & 0x0F];
        }
    }
    std::vector<bool> seen;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kEventConfirmWaitSeconds);
    auto pause = std::chrono::microseconds(250);
    for (bool first = true;; first = false) {
        // A new reader each time sees the files the journal started since
        // (rotated or restarted), and needs no change notification, whose
        // closing alone takes longer than the whole look.
        JournalReader reader;
        const std::uint32_t opened =
            system_.files.empty() ? reader.openLocal() : reader.openDirectory(system_.files);
        if (const std::uint32_t error = opened) {
            if (!first)
                return error;
            unreadable = wformat(u"the journal cannot be opened, error=0x%08x", error);
            return 0;
        }
        if (first && !reader.hasFiles()) {
            unreadable = u"no journal file of this machine can be read";
            return 0;
        }
        if (const std::uint32_t error = reader.addMatch(std::string(journal::kRunId) + "=" + delivery))
            return error;
        if (const std::uint32_t error = reader.addMatch(std::string(journal::kIdentifier) + "=" + source))
            return error;
        if (const std::uint32_t error = reader.addMatch(process))
            return error;
        // Each look counts on its own: a record seen once may have been
        // rotated away since, and a delivery is there only when one look
        // holds all of it.
        seen.assign(static_cast<std::size_t>(count) + 1, false);
        found = 0;
        if (const std::uint32_t error = lookForRecords(reader, numberField, boot, seen, found))
            return error;
        const auto now = std::chrono::steady_clock::now();
        if (found == count || now >= deadline)
            return 0;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
        pause = std::min<std::chrono::microseconds>(pause * 2, std::chrono::milliseconds(100));
    }
}

void EventSource::deregister() {
    state_.reset();
}

} // namespace zv::platform
