/*
 * Turns the lines of one dpkg paragraph into a DpkgPackage and tells from its state whether the
 * package still has files in place.
 */
#include "wbem/live/DpkgStatus.h"

#include <string_view>

#include "wbem/live/LiveFiles.h"
#include "wbem/live/ParagraphReader.h"

namespace zv::wbem::live {

bool parseDpkgParagraph(const std::vector<std::string>& lines, DpkgPackage& out) {
    // Clears what an earlier paragraph left, so a reused object carries no old fields over.
    out = DpkgPackage{};
    std::optional<std::string> status;
    bool inDescription = false;
    for (const std::string& line : lines) {
        // front() needs at least one character, so callers must pass no empty lines.
        if (line.front() == ' ' || line.front() == '\t') {
            if (!inDescription)
                continue;
            // Continuation lines: " ." stands for an empty line.
            std::string_view text = std::string_view(line).substr(1);
            // The description is already set here, because inDescription turns true only after it
            // was assigned. "tool" followed by " more" and " ." becomes "tool\nmore\n", while the
            // synopsis stays "tool".
            out.description->push_back('\n');
            if (trim(text) != ".")
                out.description->append(text);
            continue;
        }
        // A line that is not indented ends the description, even when it turns out to hold no
        // field.
        inDescription = false;
        std::string_view key, value;
        if (!splitField(line, ':', key, value))
            continue;
        const std::string text(value);
        if (key == "Package")
            out.name = text;
        else if (key == "Status")
            status = text;
        else if (key == "Version")
            out.version = text;
        else if (key == "Architecture")
            out.architecture = text;
        else if (key == "Maintainer")
            out.maintainer = text;
        else if (key == "Section")
            out.section = text;
        else if (key == "Installed-Size")
            out.installedSizeKiB = text;
        else if (key == "Description") {
            out.synopsis = text;
            out.description = text;
            inDescription = true;
        }
    }
    if (out.name.empty() || !status)
        return false;
    // In "install ok installed" the last space is at index 10, so the state is "installed"; a
    // status of one word is taken whole.
    const std::size_t last = status->rfind(' ');
    out.state = last == std::string::npos ? *status : status->substr(last + 1);
    return true;
}

bool hasInstalledFiles(const DpkgPackage& package) {
    return package.state != "not-installed" && package.state != "config-files";
}

} // namespace zv::wbem::live
