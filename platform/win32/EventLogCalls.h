#pragma once
// The three event-log functions the event source calls, taken from a table
// so that a test can record the calls (Wine's event log keeps nothing).

#include <windows.h>

namespace zv::platform::win32 {

struct EventLogCalls {
    HANDLE(WINAPI* registerEventSource)(LPCWSTR server, LPCWSTR source);
    BOOL(WINAPI* reportEvent)(HANDLE log, WORD type, WORD category, DWORD eventId, PSID user, WORD stringCount,
                              DWORD dataSize, LPCWSTR* strings, LPVOID data);
    BOOL(WINAPI* deregisterEventSource)(HANDLE log);
};

// The system's own functions.
EventLogCalls systemEventLogCalls();

// The table in use; a test may replace its entries and put them back.
EventLogCalls& eventLogCalls();

} // namespace zv::platform::win32
