/*
 * Builds the abstract CIM classes on which more specific classes can be based, as a flat list of
 * name, superclass, and own properties. The order matters: the repository takes a class only when
 * its superclass is known, so each parent stands before its children here. Two trees result, one
 * under CIM_ManagedElement and a small one under CIM_Dependency. A property's type also decides
 * how encodeValue checks and sends its values.
 */
#include "wbem/live/LiveClassDefinitions.h"

namespace zv::wbem::live {

namespace {

// Sets the flag on top of the element type, so encodeValue demands an array value for such a
// property, even when there is just one element.
constexpr CIMTYPE arrayOf(CIMTYPE type) {
    return type | CIM_FLAG_ARRAY;
}

// An ordinary property: the last field, false, says that it is not part of the key.
PropertyDefinition p(const char16_t* name, CIMTYPE type) {
    return PropertyDefinition{name, type, false};
}

// A property that helps to identify an instance. Keys are strings unless a type is given, as the
// references of CIM_Dependency need.
PropertyDefinition key(const char16_t* name, CIMTYPE type = CIM_STRING) {
    return PropertyDefinition{name, type, true};
}

} // namespace

std::vector<ClassDefinition> cimBaseClassDefinitions() {
    std::vector<ClassDefinition> c;
    // An empty superclass name makes this a root. Apart from the two dependency classes,
    // everything below descends from it.
    c.push_back({u"CIM_ManagedElement",
                 u"",
                 {p(u"Caption", CIM_STRING), p(u"Description", CIM_STRING), p(u"ElementName", CIM_STRING)}});
    // The first two arrays are meant to be read side by side: StatusDescriptions[i] explains
    // OperationalStatus[i], so a provider should fill both with the same length and order.
    c.push_back({u"CIM_ManagedSystemElement",
                 u"CIM_ManagedElement",
                 {p(u"InstallDate", CIM_DATETIME), p(u"OperationalStatus", arrayOf(CIM_UINT16)), p(u"StatusDescriptions", arrayOf(CIM_STRING)),
                  p(u"Status", CIM_STRING), p(u"HealthState", CIM_UINT16), p(u"CommunicationStatus", CIM_UINT16),
                  p(u"DetailedStatus", CIM_UINT16), p(u"OperatingStatus", CIM_UINT16),
                  p(u"PrimaryStatus", CIM_UINT16)}});
    // Adds no properties, but is needed as the parent of both CIM_EnabledLogicalElement and
    // CIM_SoftwareIdentity.
    c.push_back({u"CIM_LogicalElement", u"CIM_ManagedSystemElement", {}});
    // Parent of the system, operating system, device, file system and process branches. Because
    // classWithSubclasses goes depth first in the order added, these classes come out as
    // CIM_System, CIM_ComputerSystem, CIM_OperatingSystem, CIM_LogicalDevice and so on, so moving
    // an entry changes the order of query results.
    c.push_back({u"CIM_EnabledLogicalElement",
                 u"CIM_LogicalElement",
                 {p(u"EnabledState", CIM_UINT16), p(u"OtherEnabledState", CIM_STRING),
                  p(u"RequestedState", CIM_UINT16), p(u"EnabledDefault", CIM_UINT16),
                  p(u"TimeOfLastStateChange", CIM_DATETIME), p(u"AvailableRequestedStates", arrayOf(CIM_UINT16)),
                  p(u"TransitioningToState", CIM_UINT16)}});

    // The first class with keys: the class name and the name together identify a system, so two
    // kinds of system may share a name.
    c.push_back({u"CIM_System",
                 u"CIM_EnabledLogicalElement",
                 {key(u"CreationClassName"), key(u"Name"), p(u"NameFormat", CIM_STRING),
                  p(u"PrimaryOwnerName", CIM_STRING), p(u"PrimaryOwnerContact", CIM_STRING),
                  p(u"Roles", arrayOf(CIM_STRING)), p(u"OtherIdentifyingInfo", arrayOf(CIM_STRING)),
                  p(u"IdentifyingDescriptions", arrayOf(CIM_STRING))}});
    // Declares no key of its own, as it inherits CreationClassName and Name from CIM_System.
    c.push_back({u"CIM_ComputerSystem",
                 u"CIM_System",
                 {p(u"Dedicated", arrayOf(CIM_UINT16)), p(u"OtherDedicatedDescriptions", arrayOf(CIM_STRING)),
                  p(u"ResetCapability", CIM_UINT16), p(u"PowerManagementCapabilities", arrayOf(CIM_UINT16))}});

    // The CS keys repeat the identity of the computer the system runs on and must match that
    // instance's CreationClassName and Name. CurrentTimeZone is signed because offsets west of UTC
    // are negative: five hours behind is -300 minutes. The CIM_UINT64 sizes reach the caller as
    // decimal text.
    c.push_back({u"CIM_OperatingSystem",
                 u"CIM_EnabledLogicalElement",
                 {key(u"CSCreationClassName"), key(u"CSName"), key(u"CreationClassName"), key(u"Name"),
                  p(u"OSType", CIM_UINT16), p(u"OtherTypeDescription", CIM_STRING), p(u"Version", CIM_STRING),
                  p(u"LastBootUpTime", CIM_DATETIME), p(u"LocalDateTime", CIM_DATETIME),
                  p(u"CurrentTimeZone", CIM_SINT16), p(u"NumberOfLicensedUsers", CIM_UINT32),
                  p(u"NumberOfUsers", CIM_UINT32), p(u"NumberOfProcesses", CIM_UINT32),
                  p(u"MaxNumberOfProcesses", CIM_UINT32), p(u"TotalSwapSpaceSize", CIM_UINT64),
                  p(u"TotalVirtualMemorySize", CIM_UINT64), p(u"FreeVirtualMemory", CIM_UINT64),
                  p(u"FreePhysicalMemory", CIM_UINT64), p(u"TotalVisibleMemorySize", CIM_UINT64),
                  p(u"SizeStoredInPagingFiles", CIM_UINT64), p(u"FreeSpaceInPagingFiles", CIM_UINT64),
                  p(u"MaxProcessMemorySize", CIM_UINT64), p(u"Distributed", CIM_BOOLEAN),
                  p(u"MaxProcessesPerUser", CIM_UINT32)}});

    // Keyed by the owning system's pair, then the device's own class and DeviceID. Name is an
    // ordinary property here, unlike in CIM_System, so it need not be unique.
    c.push_back({u"CIM_LogicalDevice",
                 u"CIM_EnabledLogicalElement",
                 {key(u"SystemCreationClassName"), key(u"SystemName"), key(u"CreationClassName"), key(u"DeviceID"),
                  p(u"Name", CIM_STRING), p(u"PowerManagementSupported", CIM_BOOLEAN), p(u"Availability", CIM_UINT16),
                  p(u"StatusInfo", CIM_UINT16), p(u"LastErrorCode", CIM_UINT32), p(u"ErrorDescription", CIM_STRING),
                  p(u"ErrorCleared", CIM_BOOLEAN), p(u"OtherIdentifyingInfo", arrayOf(CIM_STRING)),
                  p(u"PowerOnHours", CIM_UINT64), p(u"TotalPowerOnHours", CIM_UINT64),
                  p(u"IdentifyingDescriptions", arrayOf(CIM_STRING)),
                  p(u"AdditionalAvailability", arrayOf(CIM_UINT16)), p(u"LocationIndicator", CIM_UINT16)}});
    // Like the port classes below, it takes its four keys from CIM_LogicalDevice, so an instance
    // must fill those as well.
    c.push_back({u"CIM_Processor",
                 u"CIM_LogicalDevice",
                 {p(u"Role", CIM_STRING), p(u"Family", CIM_UINT16), p(u"OtherFamilyDescription", CIM_STRING),
                  p(u"UpgradeMethod", CIM_UINT16), p(u"MaxClockSpeed", CIM_UINT32),
                  p(u"CurrentClockSpeed", CIM_UINT32), p(u"DataWidth", CIM_UINT16), p(u"AddressWidth", CIM_UINT16),
                  p(u"LoadPercentage", CIM_UINT16), p(u"Stepping", CIM_STRING), p(u"UniqueID", CIM_STRING),
                  p(u"CPUStatus", CIM_UINT16), p(u"ExternalBusClockSpeed", CIM_UINT32),
                  p(u"Characteristics", arrayOf(CIM_UINT16)), p(u"NumberOfEnabledCores", CIM_UINT16)}});
    c.push_back({u"CIM_LogicalPort",
                 u"CIM_LogicalDevice",
                 {p(u"Speed", CIM_UINT64), p(u"MaxSpeed", CIM_UINT64), p(u"RequestedSpeed", CIM_UINT64),
                  p(u"UsageRestriction", CIM_UINT16), p(u"PortType", CIM_UINT16), p(u"OtherPortType", CIM_STRING)}});
    // Two levels below CIM_LogicalDevice: speeds and port type come from CIM_LogicalPort, keys and
    // Name from the device class.
    c.push_back({u"CIM_NetworkPort",
                 u"CIM_LogicalPort",
                 {p(u"OtherNetworkPortType", CIM_STRING), p(u"PortNumber", CIM_UINT16),
                  p(u"LinkTechnology", CIM_UINT16), p(u"OtherLinkTechnology", CIM_STRING),
                  p(u"PermanentAddress", CIM_STRING), p(u"NetworkAddresses", arrayOf(CIM_STRING)),
                  p(u"FullDuplex", CIM_BOOLEAN), p(u"AutoSense", CIM_BOOLEAN),
                  p(u"SupportedMaximumTransmissionUnit", CIM_UINT64),
                  p(u"ActiveMaximumTransmissionUnit", CIM_UINT64)}});

    // Scoped to a computer by the same two CS keys as CIM_OperatingSystem, with Name telling the
    // file systems of one class apart.
    c.push_back({u"CIM_FileSystem",
                 u"CIM_EnabledLogicalElement",
                 {key(u"CSCreationClassName"), key(u"CSName"), key(u"CreationClassName"), key(u"Name"),
                  p(u"Root", CIM_STRING), p(u"BlockSize", CIM_UINT64), p(u"FileSystemSize", CIM_UINT64),
                  p(u"AvailableSpace", CIM_UINT64), p(u"ReadOnly", CIM_BOOLEAN), p(u"EncryptionMethod", CIM_STRING),
                  p(u"CompressionMethod", CIM_STRING), p(u"CaseSensitive", CIM_BOOLEAN),
                  p(u"CasePreserved", CIM_BOOLEAN), p(u"CodeSet", arrayOf(CIM_UINT16)),
                  p(u"MaxFileNameLength", CIM_UINT32), p(u"ClusterSize", CIM_UINT32),
                  p(u"FileSystemType", CIM_STRING), p(u"PersistenceType", CIM_UINT16),
                  p(u"OtherPersistenceType", CIM_STRING), p(u"NumberOfFiles", CIM_UINT64)}});
    c.push_back({u"CIM_LocalFileSystem", u"CIM_FileSystem", {}});

    // Six keys, as a process is identified within an operating system, which is itself identified
    // within a computer. Handle is a string key, so a numeric process id has to be supplied as
    // text; Name is not a key, since many processes can share one.
    c.push_back({u"CIM_Process",
                 u"CIM_EnabledLogicalElement",
                 {key(u"CSCreationClassName"), key(u"CSName"), key(u"OSCreationClassName"), key(u"OSName"),
                  key(u"CreationClassName"), key(u"Handle"), p(u"Name", CIM_STRING), p(u"Priority", CIM_UINT32),
                  p(u"ExecutionState", CIM_UINT16), p(u"OtherExecutionDescription", CIM_STRING),
                  p(u"CreationDate", CIM_DATETIME), p(u"TerminationDate", CIM_DATETIME),
                  p(u"KernelModeTime", CIM_UINT64), p(u"UserModeTime", CIM_UINT64),
                  p(u"WorkingSetSize", CIM_UINT64)}});

    // Hangs directly under CIM_LogicalElement, so it has no EnabledState or RequestedState.
    // InstanceID alone is the key.
    c.push_back({u"CIM_SoftwareIdentity",
                 u"CIM_LogicalElement",
                 {key(u"InstanceID"), p(u"Name", CIM_STRING), p(u"MajorVersion", CIM_UINT16), p(u"MinorVersion", CIM_UINT16),
                  p(u"RevisionNumber", CIM_UINT16), p(u"BuildNumber", CIM_UINT16), p(u"VersionString", CIM_STRING),
                  p(u"TargetOperatingSystems", arrayOf(CIM_STRING)), p(u"Manufacturer", CIM_STRING),
                  p(u"Languages", arrayOf(CIM_STRING)), p(u"Classifications", arrayOf(CIM_UINT16)),
                  p(u"ClassificationDescriptions", arrayOf(CIM_STRING)), p(u"SerialNumber", CIM_STRING),
                  p(u"TargetTypes", arrayOf(CIM_STRING)), p(u"ReleaseDate", CIM_DATETIME),
                  p(u"IsEntity", CIM_BOOLEAN)}});

    // The second root: an association with no identity beyond its two ends. Both keys are
    // references, which encodeValue makes absolute with the server's name.
    c.push_back({u"CIM_Dependency", u"", {key(u"Antecedent", CIM_REFERENCE), key(u"Dependent", CIM_REFERENCE)}});
    // Adds nothing to its parent, but gives this kind of link a class name that can be queried on
    // its own.
    c.push_back({u"CIM_RunningOS", u"CIM_Dependency", {}});
    return c;
}

} // namespace zv::wbem::live
