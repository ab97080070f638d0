#pragma once
// The class model of root\ZVX: the abstract DMTF CIM classes the live
// classes derive from, then the live ZVX classes.

#include <vector>

#include "wbem/Provider.h"

namespace zv::wbem::live {

// A property that a class declares again overrides the inherited one: it
// keeps its place among the inherited properties and takes the new key flag.
std::vector<ClassSpec> cimBaseClassSpecs();
std::vector<ClassSpec> zvxClassSpecs();

// Both, every superclass before its subclasses.
std::vector<ClassSpec> liveClassSpecs();

} // namespace zv::wbem::live
