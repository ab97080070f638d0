/*
 * Gives the names of the ZVX classes as UTF-16 constants, declared inline so that all sources
 * including the header share one array for each name instead of getting a copy of their own.
 */
#pragma once
// Names of the live classes of root\ZVX.

namespace zv::wbem::live {

inline constexpr char16_t kComputerSystemClass[] = u"ZVX_ComputerSystem";
inline constexpr char16_t kOperatingSystemClass[] = u"ZVX_OperatingSystem";
inline constexpr char16_t kProcessorClass[] = u"ZVX_Processor";
inline constexpr char16_t kLocalFileSystemClass[] = u"ZVX_LocalFileSystem";
inline constexpr char16_t kNetworkPortClass[] = u"ZVX_NetworkPort";
inline constexpr char16_t kProcessClass[] = u"ZVX_Process";
inline constexpr char16_t kSoftwareIdentityClass[] = u"ZVX_SoftwareIdentity";
inline constexpr char16_t kRunningOsClass[] = u"ZVX_RunningOS";

} // namespace zv::wbem::live
