#pragma once
// Names of the service (classes, properties, namespaces, servers, query
// keywords) compare without regard to case, as the management service does.

#include <string>
#include <string_view>

namespace zv::wbem {

bool sameName(std::u16string_view a, std::u16string_view b);
std::u16string foldedName(std::u16string_view name);
// Letters, digits and underscores only, not empty.
bool isIdentifier(std::u16string_view name);

} // namespace zv::wbem
