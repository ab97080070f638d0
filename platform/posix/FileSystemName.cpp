/*
 * Names the file system a path lies on by mount point and type, such as "/home (ext4)", or gives
 * "unknown" when the folder cannot be resolved or no mount fits. fileSystemOf resolves the folder,
 * then reads the kernel's mount table line by line; unescaped turns each mount point into plain
 * bytes before isUnder compares it with the folder.
 */
#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "platform/File.h"
#include "platform/posix/OpenedFile.h"
#include "text/Utf.h"

namespace zv::platform {

namespace {

bool isOctal(char c) {
    return c >= '0' && c <= '7';
}

// Mount points in mountinfo write blank, tab, line feed and backslash as
// octal escapes.
std::string unescaped(const std::string& field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && isOctal(field[i + 1]) && isOctal(field[i + 2]) &&
            isOctal(field[i + 3])) {
            // For \040 this is 0 * 64 + 4 * 8 + 0 = 32, a blank.
            out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

bool isUnder(const std::string& path, const std::string& mountPoint) {
    if (mountPoint == "/")
        return true;
    // The prefix must end at a slash or at the end of the path: /database begins with /data but
    // does not lie under it. The root is handled above because its slash is already part of the
    // prefix.
    return path.compare(0, mountPoint.size(), mountPoint) == 0 &&
           (path.size() == mountPoint.size() || path[mountPoint.size()] == '/');
}

} // namespace

std::u16string fileSystemOf(std::u16string_view path) {
    char resolved[PATH_MAX];
    struct stat st {};
    if (::realpath(posix::folderOf(toSystemBytes(path)).c_str(), resolved) == nullptr || ::stat(resolved, &st) != 0)
        return u"unknown";
    const std::string device = std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev));

    // The deepest mount above the folder; among equals the last, which
    // covers the others. One of the same device wins over the rest.
    std::ifstream table("/proc/self/mountinfo");
    std::string line;
    std::string best;
    std::string bestType;
    bool bestOnDevice = false;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string id, parent, numbers, root, mountPoint;
        if (!(fields >> id >> parent >> numbers >> root >> mountPoint))
            continue;
        // The number of optional fields before the lone dash varies, so the type is found by the
        // dash and not by counting.
        const std::size_t dash = line.find(" - ");
        if (dash == std::string::npos)
            continue;
        std::istringstream rest(line.substr(dash + 3));
        std::string type;
        rest >> type;
        mountPoint = unescaped(mountPoint);
        if (!isUnder(resolved, mountPoint))
            continue;
        const bool onDevice = numbers == device;
        // On some file systems, btrfs among them, stat can report a device that the table does not
        // list; no line is then onDevice and the longest mount point decides.
        if ((onDevice && !bestOnDevice) || (onDevice == bestOnDevice && mountPoint.size() >= best.size())) {
            best = mountPoint;
            bestType = type;
            bestOnDevice = onDevice;
        }
    }
    if (best.empty())
        return u"unknown";
    return fromSystemBytes(best + " (" + bestType + ")");
}

} // namespace zv::platform
