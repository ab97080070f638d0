#pragma once
// Checks instances against the live class model: every value belongs to a
// property of the class or its superclasses and has the kind its CIM type
// travels as; keys are present.

#include <string>
#include <vector>

#include "wbem/Provider.h"

namespace zv::test {
using namespace zv::wbem;

// The properties of a class, inherited ones first, a redeclared property in
// the place of the one it overrides.
std::vector<PropertyDefinition> effectiveProperties(const std::u16string& className);

// Empty when the instance fits the class; else what is wrong.
std::string modelMismatch(const std::u16string& className, const Instance& instance);

// The key values in the order of the class's properties, joined.
std::string keyText(const std::u16string& className, const Instance& instance);

bool isDmtfDateTime(const std::u16string& text);

} // namespace zv::test
