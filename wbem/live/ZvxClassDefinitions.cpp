/*
 * Builds the class definitions of the live classes and joins them to those of the CIM base
 * classes. Each entry gives the class name, the CIM class it extends and the properties it adds.
 * The lists are built anew on every call, so a caller owns its result and may change it.
 */
#include "wbem/live/LiveClassDefinitions.h"
#include "wbem/live/LiveClassNames.h"

namespace zv::wbem::live {

namespace {

// Shorthand for the tables below; the third member is false for every property added there.
PropertyDefinition p(const char16_t* name, CIMTYPE type) {
    return PropertyDefinition{name, type, false};
}

} // namespace

// Each live class adds only what its CIM class has no name for.
std::vector<ClassDefinition> zvxClassDefinitions() {
    std::vector<ClassDefinition> c;
    c.push_back({kComputerSystemClass, u"CIM_ComputerSystem",
                 {p(u"Manufacturer", CIM_STRING), p(u"Model", CIM_STRING)}});
    c.push_back({kOperatingSystemClass, u"CIM_OperatingSystem",
                 {p(u"OSArchitecture", CIM_STRING), p(u"LoadAverage1", CIM_REAL64), p(u"LoadAverage5", CIM_REAL64),
                  p(u"LoadAverage15", CIM_REAL64)}});
    c.push_back({kProcessorClass, u"CIM_Processor", {p(u"Manufacturer", CIM_STRING)}});
    c.push_back({kLocalFileSystemClass, u"CIM_LocalFileSystem", {p(u"DeviceName", CIM_STRING)}});
    c.push_back({kNetworkPortClass, u"CIM_NetworkPort", {p(u"InterfaceIndex", CIM_UINT32)}});
    c.push_back({kProcessClass, u"CIM_Process",
                 {p(u"ProcessId", CIM_UINT32), p(u"ParentProcessId", CIM_UINT32), p(u"ThreadCount", CIM_UINT32),
                  p(u"VirtualSize", CIM_UINT64), p(u"CommandLine", CIM_STRING), p(u"ExecutablePath", CIM_STRING)}});
    c.push_back({kSoftwareIdentityClass, u"CIM_SoftwareIdentity",
                 {p(u"Architecture", CIM_STRING), p(u"Section", CIM_STRING), p(u"PackageState", CIM_STRING),
                  p(u"InstalledSize", CIM_UINT64)}});
    // Adds no property, so Antecedent and Dependent are left to the CIM class.
    c.push_back({kRunningOsClass, u"CIM_RunningOS", {}});
    return c;
}

std::vector<ClassDefinition> liveClassDefinitions() {
    std::vector<ClassDefinition> all = cimBaseClassDefinitions();
    // The loop keeps the returned temporary vector alive until it ends, so its elements can be
    // moved out instead of copied.
    for (ClassDefinition& definition : zvxClassDefinitions())
        all.push_back(std::move(definition));
    return all;
}

} // namespace zv::wbem::live
