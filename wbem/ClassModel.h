#pragma once
// A class as the service serves it: its place in the hierarchy and all its
// properties, the inherited ones first.

#include <string>
#include <vector>

#include "wbem/Provider.h"

namespace zv::wbem {

struct PropertyModel {
    std::u16string name;
    CIMTYPE type = CIM_STRING;
    bool key = false;
    bool inherited = false;
};

struct ClassModel {
    std::u16string name;
    std::u16string superclass; // empty for a root class
    std::u16string dynasty;    // the root class of the hierarchy
    // From the superclass up to the root.
    std::vector<std::u16string> derivation;
    std::vector<PropertyModel> properties;
    // Indexes into properties of the keys, in the order object paths name them.
    std::vector<std::size_t> pathKeys;
    std::vector<const ClassModel*> subclasses;
    Provider* provider = nullptr; // no provider: no instances

    // Index into properties, or properties.size() when unknown.
    std::size_t find(std::u16string_view propertyName) const;
};

} // namespace zv::wbem
