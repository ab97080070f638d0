#pragma once
// The mount table of proc/mounts, reduced to the file systems on block
// devices, the last mount of each mount point winning as it hides the others.

#include <string>
#include <string_view>
#include <vector>

#include "wbem/live/LiveSources.h"

namespace zv::wbem::live {

struct MountEntry {
    std::string device;
    std::string mountPoint;
    std::string type;
    bool readOnly = false;
};

std::vector<MountEntry> readLocalMounts(const LiveSources& sources);

// Undoes the octal escapes ("\040" for a space) of the mount table.
std::string unescapeMountField(std::string_view field);

} // namespace zv::wbem::live
