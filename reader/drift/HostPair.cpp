/*
 * Decides whether two snapshots count as one host's and words the messages that name hosts,
 * passing each host name and machine ID through printable before it enters a message.
 */
#include "reader/drift/HostPair.h"

#include "reader/common/Shown.h"

namespace zv::reader::drift {

bool oneHost(const Snapshot& a, const Snapshot& b) {
    if (a.host.empty() || b.host.empty())
        return true;
    // A machine ID missing on either side contradicts nothing: "web1" with ID "a" matches "web1"
    // without one, but not "web1" with ID "b". Names must match exactly, case included.
    return a.host == b.host && (a.machineId.empty() || b.machineId.empty() || a.machineId == b.machineId);
}

std::string hostNamed(const Snapshot& s) {
    const std::string name = printable(s.host.empty() ? std::string("?") : s.host);
    return s.machineId.empty() ? name : name + " (machine ID " + printable(s.machineId) + ")";
}

std::string twoHostsRefused(const Snapshot& before, const Snapshot& after) {
    return "the two snapshots are of two hosts, " + hostNamed(before) + " and " + hostNamed(after) +
           "; diff compares them with --across-hosts";
}

std::string severalHostsNamed(const std::string& name, const std::vector<std::string>& machineIds) {
    std::string ids;
    for (const std::string& id : machineIds)
        ids += (ids.empty() ? "" : ", ") + printable(id);
    return "--host " + printable(name) + " names " + std::to_string(machineIds.size()) +
           " hosts (machine IDs " + ids + "); compare two of their snapshots by --run-id with --across-hosts";
}

} // namespace zv::reader::drift
