#pragma once
// libsystemd, loaded when the journal is used and not before: the program
// does not link it, so a run that never reaches the journal never loads it.

#include <cstdint>
#include <string>
#include <string_view>

#include <systemd/sd-journal.h>

#include "platform/DynamicLibrary.h"

namespace zv::platform::posix {

// The functions of libsystemd that the program calls.
struct JournalFunctions {
    decltype(&sd_journal_open) open = nullptr;
    decltype(&sd_journal_open_directory) openDirectory = nullptr;
    decltype(&sd_journal_open_files) openFiles = nullptr;
    decltype(&sd_journal_set_data_threshold) setDataThreshold = nullptr;
    decltype(&sd_journal_get_usage) getUsage = nullptr;
    decltype(&sd_journal_add_match) addMatch = nullptr;
    decltype(&sd_journal_next) next = nullptr;
    decltype(&sd_journal_get_data) getData = nullptr;
    decltype(&sd_journal_restart_data) restartData = nullptr;
    decltype(&sd_journal_enumerate_data) enumerateData = nullptr;
    decltype(&sd_journal_get_realtime_usec) getRealtimeUsec = nullptr;
    decltype(&sd_journal_get_cursor) getCursor = nullptr;
    decltype(&sd_journal_seek_cursor) seekCursor = nullptr;
    decltype(&sd_journal_test_cursor) testCursor = nullptr;
    decltype(&sd_journal_seek_head) seekHead = nullptr;
    decltype(&sd_journal_close) close = nullptr;
    decltype(&sd_id128_get_boot) getBootId = nullptr;
};

class JournalLibrary {
public:
    // Loads the library and finds every function; 0, or the system error
    // code with the loader's reason in `reason`.
    std::uint32_t load(std::u16string& reason);
    bool isLoaded() const { return functions_.close != nullptr; }
    const JournalFunctions& functions() const { return functions_; }

private:
    DynamicLibrary library_;
    JournalFunctions functions_;
};

// The process's one copy: loaded anew by each registration of an event
// source, and kept to the end of the process.
JournalLibrary& journalLibrary();

// The file name under which libsystemd is loaded.
std::u16string_view journalLibraryName();

} // namespace zv::platform::posix
