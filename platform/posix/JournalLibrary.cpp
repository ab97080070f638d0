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
    JournalFunctions found;
    if (const std::uint32_t error = find(library_, "sd_journal_sendv", found.sendv, reason)) {
        library_.free();
        return error;
    }
    functions_ = found;
    return 0;
}

std::u16string_view journalLibraryName() {
    return u"libsystemd.so.0";
}

} // namespace zv::platform::posix
