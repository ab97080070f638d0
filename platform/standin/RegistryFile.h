#pragma once
// The text that the registry editor exports ("Windows Registry Editor
// Version 5.00" in UTF-16LE, or "REGEDIT4"), read back into the values of
// one key as the registry would store them after an import.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zv::platform::standin {

struct RegistryValue {
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;
};

struct RegistryKeyContent {
    bool exists = false;
    // In the order of their first appearance; names compare without case.
    std::vector<std::pair<std::u16string, RegistryValue>> values;

    const RegistryValue* find(std::u16string_view name) const;
};

// Collects the key keyPath (a full path such as
// "HKEY_LOCAL_MACHINE\Software\Zovrent\WBEM", any case) from an export.
// Returns 0 when the whole text is well formed, otherwise the number
// (from 1) of the first line that is not.
std::size_t parseRegistryFile(std::string_view bytes, std::u16string_view keyPath, RegistryKeyContent& key);

} // namespace zv::platform::standin
