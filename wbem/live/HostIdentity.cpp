/*
 * Collects the system and operating system names as UTF-16 and builds the object paths that use
 * them as keys. Both paths take their values from one HostIdentity, so references made from the
 * same object agree on the system name.
 */
#include "wbem/live/HostIdentity.h"

#include "wbem/live/LiveClassTable.h"
#include "wbem/live/LiveFiles.h"
#include "wbem/live/ObjectPath.h"

namespace zv::wbem::live {

std::u16string operatingSystemName(const OsRelease& release) {
    // An empty value counts as missing, so it falls through to NAME and then to the fixed default.
    if (auto pretty = release.get("PRETTY_NAME"); pretty && !pretty->empty())
        return widen(*pretty);
    if (auto name = release.get("NAME"); name && !name->empty())
        return widen(*name);
    return u"Linux";
}

HostIdentity readHostIdentity(const LiveSources& sources, const OsRelease& release) {
    HostIdentity host;
    std::string name;
    // The machine's own function comes first and the proc file is only the fallback. If neither
    // gives a name, systemName stays empty.
    if (sources.machine.hostName != nullptr && sources.machine.hostName(name))
        host.systemName = widen(name);
    else if (auto line = readTrimmedLine(sources.proc / "sys" / "kernel" / "hostname"))
        host.systemName = widen(*line);
    host.osName = operatingSystemName(release);
    return host;
}

// Reads os-release itself; a caller that already holds an OsRelease saves that second read with
// the other overload.
HostIdentity readHostIdentity(const LiveSources& sources) {
    return readHostIdentity(sources, readOsRelease(sources));
}

std::u16string computerSystemPath(const HostIdentity& host) {
    return objectPath(kComputerSystemClass,
                      {{u"CreationClassName", kComputerSystemClass}, {u"Name", host.systemName}});
}

std::u16string operatingSystemPath(const HostIdentity& host) {
    return objectPath(kOperatingSystemClass,
                      {{u"CSCreationClassName", kComputerSystemClass},
                       {u"CSName", host.systemName},
                       {u"CreationClassName", kOperatingSystemClass},
                       {u"Name", host.osName}});
}

} // namespace zv::wbem::live
