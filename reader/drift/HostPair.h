#pragma once
// Whether the two snapshots of a report are of one host, and how a report
// names two hosts. diff compares two hosts only when asked to.

#include <string>
#include <vector>

#include "reader/drift/Snapshot.h"

namespace zv::reader::drift {

// The same name, and the same machine where both snapshots name theirs (a
// document names none); a snapshot that names no host may be of either.
bool oneHost(const Snapshot& a, const Snapshot& b);

// "name (machine ID id)", the whole ID: clones share its first digits.
std::string hostNamed(const Snapshot& s);

// What diff says when it refuses a pair of two hosts, exit status 16.
std::string twoHostsRefused(const Snapshot& before, const Snapshot& after);

// What diff says when a --host of two names hosts of several machines.
std::string severalHostsNamed(const std::string& name, const std::vector<std::string>& machineIds);

} // namespace zv::reader::drift
