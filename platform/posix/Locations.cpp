#include "platform/posix/Locations.h"

#include <utility>

namespace zv::platform::posix {

namespace {

// Function-local so that the log started during static initialization
// finds them set, whatever the order of initialization.
std::string& registryFileSetting() {
    static std::string path = "/etc/zovrent/wbem.reg";
    return path;
}

std::u16string& defaultLogFolderSetting() {
    static std::u16string folder = u"/var/log/wbem/";
    return folder;
}

} // namespace

const std::string& registryFile() {
    return registryFileSetting();
}

const std::u16string& defaultLogFolder() {
    return defaultLogFolderSetting();
}

void setRegistryFile(std::string path) {
    registryFileSetting() = std::move(path);
}

void setDefaultLogFolder(std::u16string folder) {
    defaultLogFolderSetting() = std::move(folder);
}

} // namespace zv::platform::posix
