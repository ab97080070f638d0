#pragma once
// The key values that tie the live instances to the one computer system and
// the one operating system.

#include <string>

#include "wbem/live/LiveSources.h"
#include "wbem/live/OsRelease.h"

namespace zv::wbem::live {

struct HostIdentity {
    std::u16string systemName; // ZVX_ComputerSystem.Name, and CSName/SystemName elsewhere
    std::u16string osName;     // ZVX_OperatingSystem.Name, and OSName of processes
};

HostIdentity readHostIdentity(const LiveSources& sources);
HostIdentity readHostIdentity(const LiveSources& sources, const OsRelease& release);

// The name os-release gives, else its documented default "Linux".
std::u16string operatingSystemName(const OsRelease& release);

// Paths within the namespace; the service puts its server in front.
std::u16string computerSystemPath(const HostIdentity& host);
std::u16string operatingSystemPath(const HostIdentity& host);

} // namespace zv::wbem::live
