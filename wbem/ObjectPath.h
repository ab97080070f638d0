#pragma once
// Object paths of instances: Class.Key="value",... and the full form
// \\SERVER\root\ZVX:Class.Key="value",...

#include <string>
#include <string_view>
#include <vector>

#include "wbem/ClassModel.h"

namespace zv::wbem {

// The key value as text, before escaping. False for a null or unfit value.
bool keyText(const CimValue& value, CIMTYPE type, std::u16string& text);

// Appends one key binding, `separator` Name="value", with '\' and '"' of the
// value escaped by a backslash: the one way keys are written into a path.
void appendKeyBinding(std::u16string& path, char16_t separator, std::u16string_view name,
                      std::u16string_view value);

// False when the class has no key or a key is null: such an instance has
// no path.
bool relativePath(const ClassModel& model, const std::vector<CimValue>& values, std::u16string& path);

std::u16string fullPath(std::u16string_view server, std::u16string_view relative);

// A reference given as Class.Key="v" or root\ZVX:Class.Key="v" gets the
// server (and namespace) in front; a full path is left as it is.
std::u16string absoluteReference(std::u16string_view server, std::u16string_view reference);

} // namespace zv::wbem
