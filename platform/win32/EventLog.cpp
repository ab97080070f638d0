// The event log of Windows, through RegisterEventSourceW, ReportEventW and
// DeregisterEventSource. ReportEventW returns once the event log service
// has taken the record, so a record reported is a record found: nothing is
// read back.

#include "platform/EventLog.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "platform/win32/WideText.h"

namespace zv::platform {

const std::size_t EventDataBuffer::kReserved = 0;

std::uint32_t EventDataBuffer::allocate(std::size_t capacity) {
    release();
    storage_.reset(new (std::nothrow) unsigned char[capacity == 0 ? 1 : capacity]);
    if (!storage_)
        return ERROR_NOT_ENOUGH_MEMORY;
    capacity_ = capacity;
    return 0;
}

// The handle of the registered source, the delivery's identifier and how
// many records it reported.
struct EventSource::State {
    HANDLE log = nullptr;
    std::wstring delivery;
    std::uint32_t reported = 0;
};

EventSource::EventSource(const EventLogSystem& system) : system_(system) {}

EventSource::~EventSource() {
    deregister();
}

// Every registration is a source of its own: the records of one delivery
// are those reported through it. The event log has no field for the
// delivery, so it goes with every record as the last insertion string,
// after those of the record itself.
std::uint32_t EventSource::registerSource(std::u16string_view server, std::u16string_view source,
                                          std::u16string_view delivery) {
    deregister();
    const std::wstring serverName = win32::toWide(server);
    const HANDLE log = system_.registerEventSource(serverName.empty() ? nullptr : serverName.c_str(),
                                                   win32::toWide(source).c_str());
    if (log == nullptr)
        return win32::lastError();
    state_ = std::make_unique<State>();
    state_->log = log;
    state_->delivery = win32::toWide(delivery);
    return 0;
}

std::uint32_t EventSource::report(std::uint16_t type, std::uint16_t category, std::uint32_t eventId,
                                  std::span<const std::u16string> strings, EventDataBuffer& data,
                                  std::size_t length) {
    if (!state_ || data.data() == nullptr || length > data.capacity() || length > MAXDWORD ||
        strings.size() >= 0xFFFF)
        return ERROR_INVALID_PARAMETER;
    std::vector<std::wstring> texts;
    texts.reserve(strings.size() + 1);
    for (const std::u16string& s : strings)
        texts.push_back(win32::toWide(s));
    texts.push_back(state_->delivery);
    std::vector<LPCWSTR> pointers;
    pointers.reserve(texts.size());
    for (const std::wstring& t : texts)
        pointers.push_back(t.c_str());
    if (!system_.reportEvent(state_->log, type, category, eventId, nullptr, static_cast<WORD>(pointers.size()),
                             static_cast<DWORD>(length), pointers.data(), data.data()))
        return win32::lastError();
    ++state_->reported;
    return 0;
}

std::uint32_t EventSource::confirm(std::size_t, std::uint32_t count, std::uint32_t& found,
                                   std::u16string&) const {
    found = 0;
    if (!state_)
        return ERROR_INVALID_HANDLE;
    found = std::min(count, state_->reported);
    return 0;
}

void EventSource::deregister() {
    if (state_)
        system_.deregisterEventSource(state_->log);
    state_.reset();
}

} // namespace zv::platform
