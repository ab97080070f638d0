#pragma once
// Unsigned decimal numbers as the journal and the command line write them:
// digits only, no sign, no blanks.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zv::reader {

// False for anything but 1 to `digits` decimal digits.
inline bool parseDecimal(std::string_view text, std::size_t digits, std::uint64_t& value) {
    if (text.empty() || text.size() > digits)
        return false;
    value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return true;
}

} // namespace zv::reader
