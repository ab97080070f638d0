#pragma once
// The system's event log: a source registered on a server, records with
// insertion strings and binary data. Every status is 0 on success,
// otherwise the system error code. Linux has none: there it is rebuilt on
// the systemd journal (platform/standin/EventLog.cpp).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

// Record types: the system's macros on Windows, the same names and numbers
// elsewhere.
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/socket.h>
inline constexpr std::uint16_t EVENTLOG_ERROR_TYPE = 1;
inline constexpr std::uint16_t EVENTLOG_WARNING_TYPE = 2;
inline constexpr std::uint16_t EVENTLOG_INFORMATION_TYPE = 4;
#endif

namespace zv::platform {

// Where the event log is and the system calls that reach it; made with no
// arguments, the system's own event log.
struct EventLogSystem {
#ifdef _WIN32
    decltype(&::RegisterEventSourceW) registerEventSource = &::RegisterEventSourceW;
    decltype(&::ReportEventW) reportEvent = &::ReportEventW;
    decltype(&::DeregisterEventSource) deregisterEventSource = &::DeregisterEventSource;
#else
    // The journal's socket, where records are sent.
    std::u16string endpoint = u"/run/systemd/journal/socket";
    // The folder of journal files that records are read back from; empty:
    // the machine's own journal.
    std::u16string files;
    // libsystemd, through which the journal is read back.
    std::u16string library = u"libsystemd.so.0";
    decltype(&::sendmsg) send = &::sendmsg;
#endif
};

// The binary data of records. The platform may keep room of its own in
// front of the bytes, so a record goes out without another copy.
class EventDataBuffer {
public:
    EventDataBuffer() = default;
    EventDataBuffer(const EventDataBuffer&) = delete;
    EventDataBuffer& operator=(const EventDataBuffer&) = delete;

    // 0, or the system error code when the memory cannot be had.
    std::uint32_t allocate(std::size_t capacity);
    void release() {
        storage_.reset();
        capacity_ = 0;
    }
    unsigned char* data() { return storage_ ? storage_.get() + kReserved : nullptr; }
    const unsigned char* data() const { return storage_ ? storage_.get() + kReserved : nullptr; }
    std::size_t capacity() const { return capacity_; }

    static const std::size_t kReserved;

private:
    std::unique_ptr<unsigned char[]> storage_;
    std::size_t capacity_ = 0;
};

class EventSource {
public:
    explicit EventSource(const EventLogSystem& system);
    ~EventSource();
    EventSource(const EventSource&) = delete;
    EventSource& operator=(const EventSource&) = delete;

    // Succeeds only when the event log of `server` accepts records now.
    // Every record reported carries `delivery`, which tells the records of
    // one delivery from all others: the journal as a field of its own, the
    // Windows event log as one more insertion string after the record's.
    std::uint32_t registerSource(std::u16string_view server, std::u16string_view source,
                                 std::u16string_view delivery);
    bool isRegistered() const { return state_ != nullptr; }
    // Why the registration failed when the event log's own library could
    // not be loaded, in the loader's words; empty otherwise.
    const std::u16string& libraryFailure() const { return libraryFailure_; }
    // Why the registration failed when no event log runs where records are
    // sent, as a sentence that names the place; empty otherwise.
    const std::u16string& notRunning() const { return notRunning_; }
    // 0 when the event log took the record within the time limit of a
    // record (ETIMEDOUT when it did not); `length` bytes of `data` are its
    // binary data. The journal takes at most ten strings (EINVAL).
    std::uint32_t report(std::uint16_t type, std::uint16_t category, std::uint32_t eventId,
                         std::span<const std::u16string> strings, EventDataBuffer& data, std::size_t length);

    // Reads the records of this delivery back from the event log, waiting a
    // while for them to appear; only records this process wrote count.
    // Record n carries the text of n as its insertion string `numberString`
    // (counted from 1); `found` is how many of the numbers 1 to `count` the
    // event log holds at one time (the last look). When nothing of the
    // event log can be read, `unreadable` says why and nothing was looked
    // at. Returns 0 or the system error code; on the journal EINVAL for a
    // `numberString` beyond the ten strings a record may have.
    std::uint32_t confirm(std::size_t numberString, std::uint32_t count, std::uint32_t& found,
                          std::u16string& unreadable) const;
    void deregister();

    struct State;

private:
    EventLogSystem system_;
    std::unique_ptr<State> state_;
    std::u16string libraryFailure_;
    std::u16string notRunning_;
};

// The longest time one record may take to be sent, and the longest wait for
// the records of a delivery to be read back.
inline constexpr int kEventSendTimeoutSeconds = 10;
inline constexpr int kEventConfirmWaitSeconds = 10;

} // namespace zv::platform
