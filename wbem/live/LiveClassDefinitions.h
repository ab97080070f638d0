#pragma once
// The class model of root\ZVX: the abstract DMTF CIM classes the live
// classes derive from, then the live ZVX classes.

#include <vector>

#include "wbem/Provider.h"

namespace zv::wbem::live {

// The service lets no subclass turn an inherited property into a key, so
// Name (a key of systems, operating systems and file systems) and InstanceID
// (the key of software identities) are declared by the classes that use
// them rather than by CIM_ManagedSystemElement and CIM_ManagedElement.
std::vector<ClassDefinition> cimBaseClassDefinitions();
std::vector<ClassDefinition> zvxClassDefinitions();

// Both, every superclass before its subclasses.
std::vector<ClassDefinition> liveClassDefinitions();

} // namespace zv::wbem::live
