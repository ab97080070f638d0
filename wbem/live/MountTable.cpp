/*
 * Reduces proc/mounts to one entry per mount point, keeping local file systems only. The kernel's
 * list of file system types decides what is local; if that list can't be opened, a device name
 * under /dev/ decides instead. Lines are handled in file order, which matters because a later
 * mount replaces or removes an earlier one at the same place.
 */
#include "wbem/live/MountTable.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

#include "wbem/live/LiveFiles.h"

namespace zv::wbem::live {

namespace {

// The types the kernel marks "nodev" are not backed by a device: proc,
// tmpfs, overlay, network file systems.
bool readDeviceTypes(const LiveSources& sources, std::set<std::string>& deviceTypes) {
    std::ifstream in(sources.proc / "filesystems", std::ios::binary);
    if (!in)
        return false;
    std::string line;
    while (std::getline(in, line)) {
        // A line is either "nodev", a tab and the type, or a tab and the type alone. So "nodev
        // proc" fills both words and is skipped, while "ext4" leaves the second empty and is kept.
        std::istringstream fields(line);
        std::string first, second;
        fields >> first >> second;
        if (!first.empty() && first != "nodev" && second.empty())
            deviceTypes.insert(first);
    }
    return true;
}

// Compares whole options between commas, so "ro,relatime" matches but "rw,errors=remount-ro" does
// not.
bool hasReadOnlyOption(std::string_view options) {
    while (!options.empty()) {
        const std::size_t comma = options.find(',');
        if (options.substr(0, comma) == "ro")
            return true;
        if (comma == std::string_view::npos)
            break;
        options.remove_prefix(comma + 1);
    }
    return false;
}

} // namespace

std::string unescapeMountField(std::string_view field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // The first digit stops at 3 so that the result fits a byte: \377 is 3*64 + 7*8 + 7 = 255.
        // A backslash without three such digits is copied as it stands.
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3' &&
            field[i + 2] >= '0' && field[i + 2] <= '7' && field[i + 3] >= '0' && field[i + 3] <= '7') {
            out.push_back(static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0')));
            i += 3;
        } else {
            out.push_back(field[i]);
        }
    }
    return out;
}

std::vector<MountEntry> readLocalMounts(const LiveSources& sources) {
    std::set<std::string> deviceTypes;
    const bool typesKnown = readDeviceTypes(sources, deviceTypes);
    std::vector<MountEntry> mounts;
    std::ifstream in(sources.proc / "mounts", std::ios::binary);
    std::string line;
    while (in && std::getline(in, line)) {
        std::istringstream fields(line);
        std::string device, mountPoint, type, options;
        // Lines with fewer than four fields are dropped.
        if (!(fields >> device >> mountPoint >> type >> options))
            continue;
        // Unescaping must follow the split, or a mount point with a space in it would break into
        // two fields.
        MountEntry entry{unescapeMountField(device), unescapeMountField(mountPoint), unescapeMountField(type),
                         hasReadOnlyOption(options)};
        const bool local = typesKnown ? deviceTypes.count(entry.type) != 0 : entry.device.rfind("/dev/", 0) == 0;
        // Looked up for non-local mounts too, since a tmpfs mounted over a disk must take the
        // disk's entry away.
        auto same = std::find_if(mounts.begin(), mounts.end(),
                                 [&](const MountEntry& m) { return m.mountPoint == entry.mountPoint; });
        if (!local) {
            // A later mount hides what was mounted there before.
            if (same != mounts.end())
                mounts.erase(same);
            continue;
        }
        if (same != mounts.end())
            *same = std::move(entry);
        else
            mounts.push_back(std::move(entry));
    }
    return mounts;
}

} // namespace zv::wbem::live
