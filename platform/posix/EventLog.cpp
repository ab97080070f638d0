// The event log is the systemd journal: one journal entry per record,
// written through libsystemd, which is loaded when a source is registered.
// libsystemd drops an entry without a word when
// the journal socket is missing, so the socket is checked around each write.

#include "platform/EventLog.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

#include "platform/System.h"
#include "platform/posix/JournalLibrary.h"
#include "text/Utf.h"

namespace zv::platform {

namespace {

constexpr std::string_view kSystemJournal = "/run/systemd/journal/socket";
constexpr std::string_view kDataField = "DATA=";

struct TestSeams {
    std::string endpoint;
    std::uint32_t failAt = 0;
    std::uint32_t failError = 0;
};

TestSeams& seams() {
    static TestSeams s;
    return s;
}

// Loaded anew by each registration and kept to the end of the process.
posix::JournalLibrary& journal() {
    static posix::JournalLibrary library;
    return library;
}

std::string journalPath() {
    const std::string& endpoint = seams().endpoint;
    return endpoint.empty() ? std::string(kSystemJournal) : endpoint;
}

std::uint32_t lastError() {
    return static_cast<std::uint32_t>(errno);
}

// A datagram socket connects only when a journal is bound at the path.
std::uint32_t probeJournal(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return ENAMETOOLONG;
    std::memcpy(address.sun_path, path.data(), path.size());
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return lastError();
    int result;
    do {
        result = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (result != 0 && errno == EINTR);
    const std::uint32_t error = result == 0 ? 0 : lastError();
    ::close(fd);
    return error;
}

std::uint32_t socketIdentity(const std::string& path, std::uint64_t& device, std::uint64_t& inode) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return lastError();
    if (!S_ISSOCK(st.st_mode))
        return ECONNREFUSED;
    device = st.st_dev;
    inode = st.st_ino;
    return 0;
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

const std::size_t EventDataBuffer::kReserved = 8;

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

void EventDataBuffer::release() {
    storage_.reset();
    capacity_ = 0;
}

EventSource::~EventSource() {
    deregister();
}

std::uint32_t EventSource::registerSource(std::u16string_view server, std::u16string_view source) {
    deregister();
    libraryFailure_.clear();
    if (!isLocalServer(server))
        return EHOSTUNREACH;
    if (const std::uint32_t error = journal().load(libraryFailure_))
        return error;
    const std::string path = journalPath();
    if (const std::uint32_t error = probeJournal(path))
        return error;
    if (const std::uint32_t error = socketIdentity(path, device_, inode_))
        return error;
    source_ = toUtf8(source);
    registered_ = true;
    return 0;
}

std::uint32_t EventSource::report(std::uint16_t type, std::uint16_t category, std::uint32_t eventId,
                                  std::span<const std::u16string> strings, EventDataBuffer& data,
                                  std::size_t length) {
    if (!registered_ || data.data() == nullptr || length > data.capacity())
        return EINVAL;
    TestSeams& seam = seams();
    if (seam.failAt != 0 && --seam.failAt == 0)
        return seam.failError;

    // The journal may have been restarted since the last record; a new one
    // that listens is as good, as long as it stays for the write.
    const std::string path = journalPath();
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    if (const std::uint32_t error = socketIdentity(path, device, inode))
        return error;
    if (device != device_ || inode != inode_) {
        if (const std::uint32_t error = probeJournal(path))
            return error;
        device_ = device;
        inode_ = inode;
    }

    std::vector<std::string> fields;
    fields.reserve(8 + strings.size());
    fields.push_back("SYSLOG_IDENTIFIER=" + source_);
    fields.push_back("PRIORITY=" + std::to_string(priorityOf(type)));
    fields.push_back("EVENT_TYPE=" + std::to_string(type));
    fields.push_back("EVENT_ID=" + std::to_string(eventId));
    fields.push_back("EVENT_CODE=" + std::to_string(eventId & 0xFFFFu));
    fields.push_back("EVENT_CATEGORY=" + std::to_string(category));
    std::string message = "MESSAGE=" + source_ + " " + std::string(toUtf8(typeName(type))) + " " +
                          std::to_string(eventId & 0xFFFFu) + ":";
    for (std::size_t i = 0; i < strings.size(); ++i) {
        std::string field = "STRING_" + std::to_string(i + 1) + "=";
        appendUtf8(field, strings[i]);
        fields.push_back(std::move(field));
        message += i == 0 ? " " : "; ";
        appendOneLine(message, strings[i]);
    }
    fields.push_back(std::move(message));

    std::vector<iovec> parts;
    parts.reserve(fields.size() + 1);
    for (std::string& field : fields)
        parts.push_back(iovec{field.data(), field.size()});
    // The field name goes into the room in front of the bytes, so the data
    // is handed over as it is, in one piece with its name.
    unsigned char* named = data.data() - kDataField.size();
    std::memcpy(named, kDataField.data(), kDataField.size());
    parts.push_back(iovec{named, kDataField.size() + length});

    const int result = journal().functions().sendv(parts.data(), static_cast<int>(parts.size()));
    if (result < 0)
        return static_cast<std::uint32_t>(-result);

    // Gone or replaced during the write: the entry may have been dropped.
    if (socketIdentity(path, device, inode) != 0 || device != device_ || inode != inode_)
        return ENOENT;
    return 0;
}

void EventSource::deregister() {
    registered_ = false;
    source_.clear();
    device_ = 0;
    inode_ = 0;
}

void useEventLogEndpointForTests(std::u16string_view endpoint) {
    seams().endpoint = toUtf8(endpoint);
}

void failEventReportForTests(std::uint32_t record, std::uint32_t error) {
    seams().failAt = record;
    seams().failError = error;
}

} // namespace zv::platform
