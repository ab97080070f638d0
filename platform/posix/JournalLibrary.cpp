/*
 * Loads libsystemd at run time and fills a table of its functions for callers such as the journal
 * reader. load takes all or nothing: find looks up one name at a time, and the table reaches
 * functions_ only after the last name is found. journalLibrary gives its callers one shared
 * instance, so a load made through it serves them all.
 */
#include "platform/posix/JournalLibrary.h"

#include <cstring>

namespace zv::platform::posix {

namespace {

template <class Function>
bool find(const DynamicLibrary& library, const char* name, Function& function, std::uint32_t& error,
          std::u16string& reason) {
    Procedure found = nullptr;
    error = library.find(name, found);
    if (error != 0) {
        reason = library.failure();
        return false;
    }
    static_assert(sizeof found == sizeof function);
    // The bytes are copied because the found pointer and the table's member have different types;
    // the assertion above keeps their sizes equal. The signature is not checked here, so each name
    // in load must be paired by hand with the member of the right type.
    std::memcpy(&function, &found, sizeof function);
    return true;
}

} // namespace

std::uint32_t JournalLibrary::load(std::u16string& reason) {
    reason.clear();
    // Cleared before loading, so that a failed attempt leaves no function from an earlier one.
    functions_ = JournalFunctions{};
    if (const std::uint32_t error = library_.load(journalLibraryName())) {
        reason = library_.failure();
        return error;
    }
    JournalFunctions f;
    std::uint32_t error = 0;
    // The chain stops at the first missing name, so error and reason describe that one.
    const bool found = find(library_, "sd_journal_open", f.open, error, reason) &&
                       find(library_, "sd_journal_open_directory", f.openDirectory, error, reason) &&
                       find(library_, "sd_journal_open_files", f.openFiles, error, reason) &&
                       find(library_, "sd_journal_set_data_threshold", f.setDataThreshold, error, reason) &&
                       find(library_, "sd_journal_get_usage", f.getUsage, error, reason) &&
                       find(library_, "sd_journal_add_match", f.addMatch, error, reason) &&
                       find(library_, "sd_journal_next", f.next, error, reason) &&
                       find(library_, "sd_journal_get_data", f.getData, error, reason) &&
                       find(library_, "sd_journal_restart_data", f.restartData, error, reason) &&
                       find(library_, "sd_journal_enumerate_data", f.enumerateData, error, reason) &&
                       find(library_, "sd_journal_get_realtime_usec", f.getRealtimeUsec, error, reason) &&
                       find(library_, "sd_journal_get_cursor", f.getCursor, error, reason) &&
                       find(library_, "sd_journal_seek_cursor", f.seekCursor, error, reason) &&
                       find(library_, "sd_journal_test_cursor", f.testCursor, error, reason) &&
                       find(library_, "sd_journal_seek_head", f.seekHead, error, reason) &&
                       find(library_, "sd_journal_close", f.close, error, reason) &&
                       find(library_, "sd_id128_get_boot", f.getBootId, error, reason);
    if (!found) {
        library_.free();
        return error;
    }
    functions_ = f;
    return 0;
}

JournalLibrary& journalLibrary() {
    // Built on the first call and kept to the end of the process.
    static JournalLibrary library;
    return library;
}

std::u16string_view journalLibraryName() {
    return u"libsystemd.so.0";
}

} // namespace zv::platform::posix
