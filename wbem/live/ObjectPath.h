#pragma once
// Paths that name an instance within the namespace:
// root\ZVX:Class.Key="value",... (the service adds its own server).

#include <string>
#include <utility>
#include <vector>

namespace zv::wbem::live {

inline constexpr char16_t kLiveNamespace[] = u"root\\ZVX";

// Keys are written in alphabetical order (ignoring case), each value quoted
// with backslash and quotation mark escaped, as relative paths are written.
std::u16string objectPath(const std::u16string& className,
                          std::vector<std::pair<std::u16string, std::u16string>> keys);

} // namespace zv::wbem::live
