#include "platform/posix/JournalLibrary.h"

#include <cstring>

namespace zv::platform::posix {

namespace {

template <class Function>
std::uint32_t find(const DynamicLibrary& library, const char* name, Function& function, std::u16string& reason) {
    Procedure found = nullptr;
    if (const std::uint32_t error = library.find(name, found)) {
        reason = library.failure();
        return error;
    }
    static_assert(sizeof found == sizeof function);
    std::memcpy(&function, &found, sizeof function);
    return 0;
}

} // namespace

std::uint32_t JournalLibrary::load(std::u16string& reason) {
    reason.clear();
    functions_ = JournalFunctions{};
    if (const std::uint32_t error = library_.load(journalLibraryName())) {
        reason = library_.failure();
        return error;
    }
    JournalFunctions f;
    std::uint32_t error = find(library_, "sd_journal_open", f.open, reason);
    if (error == 0)
        error = find(library_, "sd_journal_open_directory", f.openDirectory, reason);
    if (error == 0)
        error = find(library_, "sd_journal_set_data_threshold", f.setDataThreshold, reason);
    if (error == 0)
        error = find(library_, "sd_journal_get_usage", f.getUsage, reason);
    if (error == 0)
        error = find(library_, "sd_journal_add_match", f.addMatch, reason);
    if (error == 0)
        error = find(library_, "sd_journal_next", f.next, reason);
    if (error == 0)
        error = find(library_, "sd_journal_get_data", f.getData, reason);
    if (error == 0)
        error = find(library_, "sd_journal_close", f.close, reason);
    if (error != 0) {
        library_.free();
        return error;
    }
    functions_ = f;
    return 0;
}

JournalLibrary& journalLibrary() {
    static JournalLibrary library;
    return library;
}

std::u16string_view journalLibraryName() {
    return u"libsystemd.so.0";
}

} // namespace zv::platform::posix
