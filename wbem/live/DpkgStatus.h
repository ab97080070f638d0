#pragma once
// One package paragraph of the dpkg status database.

#include <optional>
#include <string>
#include <vector>

namespace zv::wbem::live {

struct DpkgPackage {
    std::string name;
    std::optional<std::string> version, architecture, maintainer, section, synopsis, description;
    std::optional<std::string> installedSizeKiB;
    std::string state; // the third word of "Status:", e.g. "installed"
};

// False for a paragraph without a package name or status.
bool parseDpkgParagraph(const std::vector<std::string>& lines, DpkgPackage& out);

// Whether the package's files are on the machine: every state except a
// removed package and one that keeps only its configuration files.
bool hasInstalledFiles(const DpkgPackage& package);

} // namespace zv::wbem::live
