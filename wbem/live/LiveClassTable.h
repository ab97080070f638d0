/*
 * Holds the class model as constexpr data that is used twice. At compile time findClass and
 * declares walk from a class up through its superclasses, and LiveValues turns a failed lookup
 * into a build error. At run time liveClassDefinitions copies the rows into owned strings, and
 * makeLiveProviders wraps each open function that is not null in a LiveProvider, which passes its
 * stored sources to that function. Order matters: the property arrays and open functions must be
 * declared before kLiveClasses, and the lookups after it.
 */
#pragma once
// Every live class of root\ZVX as one row: its name, its superclass, its own
// properties with their types and keys, and the function that opens a
// cursor over its instances (none for the abstract DMTF CIM classes the
// live classes derive from). A provider writes its values through
// LiveValues, which refuses at compile time a property its class does not
// declare.
//
// The service lets no subclass turn an inherited property into a key, so
// Name (a key of systems, operating systems and file systems) and InstanceID
// (the key of software identities) are declared by the classes that use
// them rather than by CIM_ManagedSystemElement and CIM_ManagedElement.

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "text/FixedText.h"
#include "wbem/Provider.h"
#include "wbem/live/LiveSources.h"

namespace zv::wbem::live {

// One declared property. The name is a view that owns nothing, which works because the table fills
// it from string literals that last for the whole program.
struct LiveProperty {
    std::u16string_view name;
    // The element type, with CIM_FLAG_ARRAY added when the property holds an array.
    CIMTYPE type;
    // True when the property is part of what identifies an instance; it is copied unchanged into
    // the PropertyDefinition.
    bool key;
};

using OpenInstances = std::unique_ptr<InstanceCursor> (*)(const LiveSources&);

// One row of the table. It only refers to its names and properties, so whatever it is built from
// must have static storage, as the arrays in table_detail do.
struct LiveClass {
    std::u16string_view name;
    // Has to match another row's name exactly, including case. A name that matches no row ends the
    // walk in declares just as a root class does, and the inherited properties would then be
    // refused.
    std::u16string_view superclass; // empty for a root class
    // Only what the class adds itself; an empty span means that it adds nothing to its superclass.
    std::span<const LiveProperty> properties;
    OpenInstances open; // null: abstract, no instances
};

namespace table_detail {

// Sets the flag beside the element type, so one CIMTYPE value says both what the elements are and
// that there are many.
constexpr CIMTYPE arrayOf(CIMTYPE type) {
    return type | CIM_FLAG_ARRAY;
}
// An ordinary property that is not a key. The short name keeps the long arrays below readable.
constexpr LiveProperty p(std::u16string_view name, CIMTYPE type) {
    return LiveProperty{name, type, false};
}
// A key property. The type defaults to string, which fits the keys below except the two references
// of CIM_Dependency.
constexpr LiveProperty key(std::u16string_view name, CIMTYPE type = CIM_STRING) {
    return LiveProperty{name, type, true};
}

} // namespace table_detail

// These constants serve as row names in kLiveClasses and as key values in the paths of
// HostIdentity.cpp, so changing one changes the class and the references to it together.
inline constexpr char16_t kComputerSystemClass[] = u"ZVX_ComputerSystem";
inline constexpr char16_t kOperatingSystemClass[] = u"ZVX_OperatingSystem";
inline constexpr char16_t kProcessorClass[] = u"ZVX_Processor";
inline constexpr char16_t kLocalFileSystemClass[] = u"ZVX_LocalFileSystem";
inline constexpr char16_t kNetworkPortClass[] = u"ZVX_NetworkPort";
inline constexpr char16_t kProcessClass[] = u"ZVX_Process";
inline constexpr char16_t kSoftwareIdentityClass[] = u"ZVX_SoftwareIdentity";
inline constexpr char16_t kRunningOsClass[] = u"ZVX_RunningOS";

// ZVX_ComputerSystem: the machine itself.
std::unique_ptr<InstanceCursor> openComputerSystem(const LiveSources& sources);
// ZVX_OperatingSystem: the running kernel and distribution.
std::unique_ptr<InstanceCursor> openOperatingSystem(const LiveSources& sources);
// ZVX_Processor: one instance per logical processor of /proc/cpuinfo.
std::unique_ptr<InstanceCursor> openProcessors(const LiveSources& sources);
// ZVX_LocalFileSystem: mounted file systems of block-device types.
std::unique_ptr<InstanceCursor> openLocalFileSystems(const LiveSources& sources);
// ZVX_NetworkPort: one instance per network interface.
std::unique_ptr<InstanceCursor> openNetworkPorts(const LiveSources& sources);
// ZVX_Process: running processes, read one /proc entry at a time.
std::unique_ptr<InstanceCursor> openProcesses(const LiveSources& sources);
// ZVX_SoftwareIdentity: installed packages of the dpkg status database,
// read one paragraph at a time.
std::unique_ptr<InstanceCursor> openSoftwareIdentities(const LiveSources& sources);
// ZVX_RunningOS: the operating system running on the computer system.
std::unique_ptr<InstanceCursor> openRunningOs(const LiveSources& sources);

namespace table_detail {

// Inherited by the live classes except ZVX_RunningOS, whose chain starts at CIM_Dependency;
// setting a Caption there does not compile.
inline constexpr LiveProperty kCimManagedElementProperties[] = {
    p(u"Caption", CIM_STRING), p(u"Description", CIM_STRING), p(u"ElementName", CIM_STRING),
};
// CIM_LogicalElement adds nothing to these, so its row has an empty property list.
inline constexpr LiveProperty kCimManagedSystemElementProperties[] = {
    p(u"InstallDate", CIM_DATETIME), p(u"OperationalStatus", arrayOf(CIM_UINT16)),
    p(u"StatusDescriptions", arrayOf(CIM_STRING)), p(u"Status", CIM_STRING), p(u"HealthState", CIM_UINT16),
    p(u"CommunicationStatus", CIM_UINT16), p(u"DetailedStatus", CIM_UINT16), p(u"OperatingStatus", CIM_UINT16),
    p(u"PrimaryStatus", CIM_UINT16),
};
// Software identities derive from CIM_LogicalElement directly and so lack these: EnabledState can
// be set on a ZVX_Process but not on a ZVX_SoftwareIdentity.
inline constexpr LiveProperty kCimEnabledLogicalElementProperties[] = {
    p(u"EnabledState", CIM_UINT16), p(u"OtherEnabledState", CIM_STRING), p(u"RequestedState", CIM_UINT16),
    p(u"EnabledDefault", CIM_UINT16), p(u"TimeOfLastStateChange", CIM_DATETIME),
    p(u"AvailableRequestedStates", arrayOf(CIM_UINT16)), p(u"TransitioningToState", CIM_UINT16),
};
// The two keys are the ones computerSystemPath writes. If they change here, that path must change
// too, or references would no longer name the instance.
inline constexpr LiveProperty kCimSystemProperties[] = {
    key(u"CreationClassName"), key(u"Name"), p(u"NameFormat", CIM_STRING), p(u"PrimaryOwnerName", CIM_STRING),
    p(u"PrimaryOwnerContact", CIM_STRING), p(u"Roles", arrayOf(CIM_STRING)),
    p(u"OtherIdentifyingInfo", arrayOf(CIM_STRING)), p(u"IdentifyingDescriptions", arrayOf(CIM_STRING)),
};
// Adds no keys, since a computer system is already identified by those of CIM_System.
inline constexpr LiveProperty kCimComputerSystemProperties[] = {
    p(u"Dedicated", arrayOf(CIM_UINT16)), p(u"OtherDedicatedDescriptions", arrayOf(CIM_STRING)),
    p(u"ResetCapability", CIM_UINT16), p(u"PowerManagementCapabilities", arrayOf(CIM_UINT16)),
};
// The four keys match those of operatingSystemPath: the first two name the computer system, the
// other two the operating system within it. Other classes that belong to a system repeat the same
// pattern.
inline constexpr LiveProperty kCimOperatingSystemProperties[] = {
    key(u"CSCreationClassName"), key(u"CSName"), key(u"CreationClassName"), key(u"Name"), p(u"OSType", CIM_UINT16),
    p(u"OtherTypeDescription", CIM_STRING), p(u"Version", CIM_STRING), p(u"LastBootUpTime", CIM_DATETIME),
    p(u"LocalDateTime", CIM_DATETIME), p(u"CurrentTimeZone", CIM_SINT16), p(u"NumberOfLicensedUsers", CIM_UINT32),
    p(u"NumberOfUsers", CIM_UINT32), p(u"NumberOfProcesses", CIM_UINT32), p(u"MaxNumberOfProcesses", CIM_UINT32),
    p(u"TotalSwapSpaceSize", CIM_UINT64), p(u"TotalVirtualMemorySize", CIM_UINT64),
    p(u"FreeVirtualMemory", CIM_UINT64), p(u"FreePhysicalMemory", CIM_UINT64),
    p(u"TotalVisibleMemorySize", CIM_UINT64), p(u"SizeStoredInPagingFiles", CIM_UINT64),
    p(u"FreeSpaceInPagingFiles", CIM_UINT64), p(u"MaxProcessMemorySize", CIM_UINT64),
    p(u"Distributed", CIM_BOOLEAN), p(u"MaxProcessesPerUser", CIM_UINT32),
};
// Devices are told apart by DeviceID, so Name is an ordinary property here, unlike in systems and
// file systems. Processors and ports inherit these four keys, and a provider has to fill them all
// to identify an instance.
inline constexpr LiveProperty kCimLogicalDeviceProperties[] = {
    key(u"SystemCreationClassName"), key(u"SystemName"), key(u"CreationClassName"), key(u"DeviceID"),
    p(u"Name", CIM_STRING), p(u"PowerManagementSupported", CIM_BOOLEAN), p(u"Availability", CIM_UINT16),
    p(u"StatusInfo", CIM_UINT16), p(u"LastErrorCode", CIM_UINT32), p(u"ErrorDescription", CIM_STRING),
    p(u"ErrorCleared", CIM_BOOLEAN), p(u"OtherIdentifyingInfo", arrayOf(CIM_STRING)),
    p(u"PowerOnHours", CIM_UINT64), p(u"TotalPowerOnHours", CIM_UINT64),
    p(u"IdentifyingDescriptions", arrayOf(CIM_STRING)), p(u"AdditionalAvailability", arrayOf(CIM_UINT16)),
    p(u"LocationIndicator", CIM_UINT16),
};
// Numbers and codes are typed as integers, but Stepping and UniqueID are strings.
inline constexpr LiveProperty kCimProcessorProperties[] = {
    p(u"Role", CIM_STRING), p(u"Family", CIM_UINT16), p(u"OtherFamilyDescription", CIM_STRING),
    p(u"UpgradeMethod", CIM_UINT16), p(u"MaxClockSpeed", CIM_UINT32), p(u"CurrentClockSpeed", CIM_UINT32),
    p(u"DataWidth", CIM_UINT16), p(u"AddressWidth", CIM_UINT16), p(u"LoadPercentage", CIM_UINT16),
    p(u"Stepping", CIM_STRING), p(u"UniqueID", CIM_STRING), p(u"CPUStatus", CIM_UINT16),
    p(u"ExternalBusClockSpeed", CIM_UINT32), p(u"Characteristics", arrayOf(CIM_UINT16)),
    p(u"NumberOfEnabledCores", CIM_UINT16),
};
// Shared by the port classes; CIM_NetworkPort adds the network details below. The speeds are 64
// bits wide, because a rate in bits per second can pass the 32-bit limit of about 4.29 thousand
// million.
inline constexpr LiveProperty kCimLogicalPortProperties[] = {
    p(u"Speed", CIM_UINT64), p(u"MaxSpeed", CIM_UINT64), p(u"RequestedSpeed", CIM_UINT64),
    p(u"UsageRestriction", CIM_UINT16), p(u"PortType", CIM_UINT16), p(u"OtherPortType", CIM_STRING),
};
// A ZVX_NetworkPort can use these together with the properties of six further ancestors, from
// CIM_LogicalPort up to CIM_ManagedElement.
inline constexpr LiveProperty kCimNetworkPortProperties[] = {
    p(u"OtherNetworkPortType", CIM_STRING), p(u"PortNumber", CIM_UINT16), p(u"LinkTechnology", CIM_UINT16),
    p(u"OtherLinkTechnology", CIM_STRING), p(u"PermanentAddress", CIM_STRING),
    p(u"NetworkAddresses", arrayOf(CIM_STRING)), p(u"FullDuplex", CIM_BOOLEAN), p(u"AutoSense", CIM_BOOLEAN),
    p(u"SupportedMaximumTransmissionUnit", CIM_UINT64), p(u"ActiveMaximumTransmissionUnit", CIM_UINT64),
};
// The system keys are called CSCreationClassName and CSName here, not SystemCreationClassName and
// SystemName as in devices; LiveValues refuses the wrong pair.
inline constexpr LiveProperty kCimFileSystemProperties[] = {
    key(u"CSCreationClassName"), key(u"CSName"), key(u"CreationClassName"), key(u"Name"), p(u"Root", CIM_STRING),
    p(u"BlockSize", CIM_UINT64), p(u"FileSystemSize", CIM_UINT64), p(u"AvailableSpace", CIM_UINT64),
    p(u"ReadOnly", CIM_BOOLEAN), p(u"EncryptionMethod", CIM_STRING), p(u"CompressionMethod", CIM_STRING),
    p(u"CaseSensitive", CIM_BOOLEAN), p(u"CasePreserved", CIM_BOOLEAN), p(u"CodeSet", arrayOf(CIM_UINT16)),
    p(u"MaxFileNameLength", CIM_UINT32), p(u"ClusterSize", CIM_UINT32), p(u"FileSystemType", CIM_STRING),
    p(u"PersistenceType", CIM_UINT16), p(u"OtherPersistenceType", CIM_STRING), p(u"NumberOfFiles", CIM_UINT64),
};
// Six keys place a process within an operating system, which itself lies within a computer system.
// Handle is a string key, separate from the numeric ProcessId that ZVX_Process adds.
inline constexpr LiveProperty kCimProcessProperties[] = {
    key(u"CSCreationClassName"), key(u"CSName"), key(u"OSCreationClassName"), key(u"OSName"),
    key(u"CreationClassName"), key(u"Handle"), p(u"Name", CIM_STRING), p(u"Priority", CIM_UINT32),
    p(u"ExecutionState", CIM_UINT16), p(u"OtherExecutionDescription", CIM_STRING), p(u"CreationDate", CIM_DATETIME),
    p(u"TerminationDate", CIM_DATETIME), p(u"KernelModeTime", CIM_UINT64), p(u"UserModeTime", CIM_UINT64),
    p(u"WorkingSetSize", CIM_UINT64),
};
// InstanceID is the only key, so it alone must tell two software identities apart. Name and
// VersionString may repeat.
inline constexpr LiveProperty kCimSoftwareIdentityProperties[] = {
    key(u"InstanceID"), p(u"Name", CIM_STRING), p(u"MajorVersion", CIM_UINT16), p(u"MinorVersion", CIM_UINT16),
    p(u"RevisionNumber", CIM_UINT16), p(u"BuildNumber", CIM_UINT16), p(u"VersionString", CIM_STRING),
    p(u"TargetOperatingSystems", arrayOf(CIM_STRING)), p(u"Manufacturer", CIM_STRING),
    p(u"Languages", arrayOf(CIM_STRING)), p(u"Classifications", arrayOf(CIM_UINT16)),
    p(u"ClassificationDescriptions", arrayOf(CIM_STRING)), p(u"SerialNumber", CIM_STRING),
    p(u"TargetTypes", arrayOf(CIM_STRING)), p(u"ReleaseDate", CIM_DATETIME), p(u"IsEntity", CIM_BOOLEAN),
};
// Both ends are keys of reference type, so an association is identified by the pair of object
// paths it links. CIM_RunningOS and ZVX_RunningOS add no properties of their own.
inline constexpr LiveProperty kCimDependencyProperties[] = {
    key(u"Antecedent", CIM_REFERENCE), key(u"Dependent", CIM_REFERENCE),
};
// The arrays from here on hold what the ZVX classes add to their CIM superclasses; none of them
// adds a key.
inline constexpr LiveProperty kComputerSystemProperties[] = {
    p(u"Manufacturer", CIM_STRING), p(u"Model", CIM_STRING),
};
// The load averages are fractions such as 0.42, hence the floating-point type.
inline constexpr LiveProperty kOperatingSystemProperties[] = {
    p(u"OSArchitecture", CIM_STRING), p(u"LoadAverage1", CIM_REAL64), p(u"LoadAverage5", CIM_REAL64),
    p(u"LoadAverage15", CIM_REAL64),
};
// Declared here because neither CIM_Processor nor its ancestors have a Manufacturer.
inline constexpr LiveProperty kProcessorProperties[] = {
    p(u"Manufacturer", CIM_STRING),
};
inline constexpr LiveProperty kLocalFileSystemProperties[] = {
    p(u"DeviceName", CIM_STRING),
};
inline constexpr LiveProperty kNetworkPortProperties[] = {
    p(u"InterfaceIndex", CIM_UINT32),
};
// The process numbers are 32-bit integers, while VirtualSize has 64 bits because an address space
// can be larger than 4 GiB.
inline constexpr LiveProperty kProcessProperties[] = {
    p(u"ProcessId", CIM_UINT32), p(u"ParentProcessId", CIM_UINT32), p(u"ThreadCount", CIM_UINT32),
    p(u"VirtualSize", CIM_UINT64), p(u"CommandLine", CIM_STRING), p(u"ExecutablePath", CIM_STRING),
};
// InstalledSize is a number, whereas DpkgPackage keeps its size as text in KiB, so the text has to
// be parsed before it can be stored under this type.
inline constexpr LiveProperty kSoftwareIdentityProperties[] = {
    p(u"Architecture", CIM_STRING), p(u"Section", CIM_STRING), p(u"PackageState", CIM_STRING),
    p(u"InstalledSize", CIM_UINT64),
};

} // namespace table_detail

// Every superclass before its subclasses.
inline constexpr LiveClass kLiveClasses[] = {
    {u"CIM_ManagedElement", u"", table_detail::kCimManagedElementProperties, nullptr},
    {u"CIM_ManagedSystemElement", u"CIM_ManagedElement", table_detail::kCimManagedSystemElementProperties, nullptr},
    {u"CIM_LogicalElement", u"CIM_ManagedSystemElement", {}, nullptr},
    {u"CIM_EnabledLogicalElement", u"CIM_LogicalElement", table_detail::kCimEnabledLogicalElementProperties, nullptr},
    {u"CIM_System", u"CIM_EnabledLogicalElement", table_detail::kCimSystemProperties, nullptr},
    {u"CIM_ComputerSystem", u"CIM_System", table_detail::kCimComputerSystemProperties, nullptr},
    {u"CIM_OperatingSystem", u"CIM_EnabledLogicalElement", table_detail::kCimOperatingSystemProperties, nullptr},
    {u"CIM_LogicalDevice", u"CIM_EnabledLogicalElement", table_detail::kCimLogicalDeviceProperties, nullptr},
    {u"CIM_Processor", u"CIM_LogicalDevice", table_detail::kCimProcessorProperties, nullptr},
    {u"CIM_LogicalPort", u"CIM_LogicalDevice", table_detail::kCimLogicalPortProperties, nullptr},
    {u"CIM_NetworkPort", u"CIM_LogicalPort", table_detail::kCimNetworkPortProperties, nullptr},
    {u"CIM_FileSystem", u"CIM_EnabledLogicalElement", table_detail::kCimFileSystemProperties, nullptr},
    {u"CIM_LocalFileSystem", u"CIM_FileSystem", {}, nullptr},
    {u"CIM_Process", u"CIM_EnabledLogicalElement", table_detail::kCimProcessProperties, nullptr},
    {u"CIM_SoftwareIdentity", u"CIM_LogicalElement", table_detail::kCimSoftwareIdentityProperties, nullptr},
    {u"CIM_Dependency", u"", table_detail::kCimDependencyProperties, nullptr},
    {u"CIM_RunningOS", u"CIM_Dependency", {}, nullptr},
    {kComputerSystemClass, u"CIM_ComputerSystem", table_detail::kComputerSystemProperties, openComputerSystem},
    {kOperatingSystemClass, u"CIM_OperatingSystem", table_detail::kOperatingSystemProperties, openOperatingSystem},
    {kProcessorClass, u"CIM_Processor", table_detail::kProcessorProperties, openProcessors},
    {kLocalFileSystemClass, u"CIM_LocalFileSystem", table_detail::kLocalFileSystemProperties, openLocalFileSystems},
    {kNetworkPortClass, u"CIM_NetworkPort", table_detail::kNetworkPortProperties, openNetworkPorts},
    {kProcessClass, u"CIM_Process", table_detail::kProcessProperties, openProcesses},
    {kSoftwareIdentityClass, u"CIM_SoftwareIdentity", table_detail::kSoftwareIdentityProperties,
     openSoftwareIdentities},
    {kRunningOsClass, u"CIM_RunningOS", {}, openRunningOs},
};

namespace table_detail {

// One past the last index: with 25 rows the valid indexes are 0 to 24 and this is 25. It must
// never be used to index the table.
inline constexpr std::size_t kNoClass = std::size(kLiveClasses);

// The index of the class's row, or kNoClass.
constexpr std::size_t findClass(std::u16string_view name) {
    // A linear search with exact, case-sensitive comparison. LiveValues runs it only while
    // compiling, so the length of the table costs nothing at run time there.
    for (std::size_t i = 0; i < std::size(kLiveClasses); ++i)
        if (kLiveClasses[i].name == name)
            return i;
    return kNoClass;
}

// Whether the class or one of its superclasses declares the property.
constexpr bool declares(std::u16string_view className, std::u16string_view property) {
    // For "ZVX_ComputerSystem" and "Name" the walk tries row 17, then CIM_ComputerSystem at 5,
    // then CIM_System at 4, which declares it. A root class has an empty superclass, which no row
    // is named, so findClass returns kNoClass and the walk stops. Because superclasses stand
    // before their subclasses, the index falls at each step and the loop must end.
    for (std::size_t at = findClass(className); at != kNoClass; at = findClass(kLiveClasses[at].superclass)) {
        for (const LiveProperty& declared : kLiveClasses[at].properties)
            if (declared.name == property)
                return true;
    }
    return false;
}

} // namespace table_detail

// The values of one instance of Class, written by the names its row and
// its superclasses' rows declare.
template <FixedText Class>
class LiveValues {
public:
    // Checked when the template is instantiated, so a misspelt class name stops the build instead
    // of leaving every property lookup to fail.
    static_assert(table_detail::findClass(Class.view()) != table_detail::kNoClass, "a live class of the table");

    // Keeps a reference and no copy: the values go straight into the caller's instance, which must
    // outlive this object.
    explicit LiveValues(Instance& instance) : instance_(instance) {}

    // The property name is a template argument because a static_assert can only test what is known
    // while compiling.
    template <FixedText Property>
    void set(CimValue value) {
        // Only the name is checked, not whether the value has the declared type; matching the two
        // is up to the caller.
        static_assert(table_detail::declares(Class.view(), Property.view()), "a property the class declares");
        instance_.set(std::u16string(Property.view()), std::move(value));
    }

private:
    Instance& instance_;
};

// The provider of a live class: its row's cursor over the machine.
class LiveProvider final : public Provider {
public:
    // Keeps its own copy of the sources, since open() may be called long after construction. The
    // opener must not be null, which makeLiveProviders ensures by skipping abstract rows.
    LiveProvider(LiveSources sources, OpenInstances opener) : sources_(std::move(sources)), open_(opener) {}
    // Calls the row's function anew each time and passes the stored sources by reference; no
    // cursor is kept here.
    std::unique_ptr<InstanceCursor> open() override { return open_(sources_); }

private:
    LiveSources sources_;
    OpenInstances open_;
};

// The rows as the service takes them, and a provider for each that has one.
std::vector<ClassDefinition> liveClassDefinitions();
// Keeps the class name beside its provider, so that registerLiveClasses can still report the name
// after the provider has been moved away.
struct NamedProvider {
    std::u16string className;
    std::unique_ptr<Provider> provider;
};
std::vector<NamedProvider> makeLiveProviders(const LiveSources& sources);

} // namespace zv::wbem::live
