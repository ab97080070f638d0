#pragma once
// Where the stand-ins of the Windows facilities live on this system: the
// registry file and the default log folder.
// The program uses the fixed places; tests move them into folders of their own.

#include <string>

namespace zv::platform::posix {

const std::string& registryFile();
const std::u16string& defaultLogFolder();

void setRegistryFile(std::string path);
// The folder ends in '/'.
void setDefaultLogFolder(std::u16string folder);

} // namespace zv::platform::posix
