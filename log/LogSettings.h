#pragma once
// What the log's start-up takes from the registry, and the name of the lock
// that the writers of one log file share.

#include <cstdint>
#include <string>
#include <string_view>

namespace zv {

struct LogSettings {
    std::u16string folder; // ends in the path separator
    std::int32_t threshold = 3;
    std::int32_t maxSize = 2097152;
};

// Defaults, then the values under HKEY_LOCAL_MACHINE\Software\Zovrent\WBEM
// that are present, of their type and in range.
LogSettings ReadSettings(std::u16string_view logName, std::u16string_view moduleName);

// "Global\" and folder plus log name without separators, a to z upper-cased.
std::u16string LogLockName(std::u16string_view folder, std::u16string_view logName);

} // namespace zv
