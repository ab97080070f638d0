#pragma once
// What the log's start-up takes from the registry, and the name of the lock
// that the writers of one log file share.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zv {

struct LogSettings {
    std::u16string folder; // ends in the path separator
    std::int32_t threshold = 3;
    std::int32_t maxSize = 2097152;
    // One text for each value that is there but was not taken, in the order
    // read: "The log setting "LogLevel" is ignored: 9 is outside 1 to 5."
    std::vector<std::u16string> ignored;
};

// Defaults, then the values under HKEY_LOCAL_MACHINE\Software\Zovrent\WBEM
// that are present, of their type and in range. Values are taken as they
// are stored: a text is never expanded.
LogSettings ReadSettings(std::u16string_view logName, std::u16string_view moduleName);

// "Global\" and folder plus log name without separators, a to z upper-cased.
std::u16string LogLockName(std::u16string_view folder, std::u16string_view logName);

} // namespace zv
