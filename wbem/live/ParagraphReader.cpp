/*
 * Groups the lines of a text stream into paragraphs and cuts single lines into a key and a value.
 */
#include "wbem/live/ParagraphReader.h"

#include "wbem/live/LiveFiles.h"

namespace zv::wbem::live {

bool ParagraphReader::next(std::vector<std::string>& lines) {
    lines.clear();
    std::string line;
    while (std::getline(in_, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (trim(line).empty()) {
            // Blank lines before a paragraph are skipped, so a run of them never yields an empty
            // paragraph.
            if (!lines.empty())
                return true;
            continue;
        }
        lines.push_back(line);
    }
    // The last paragraph may end at the end of the file without a blank line after it.
    return !lines.empty();
}

bool splitField(std::string_view line, char separator, std::string_view& key, std::string_view& value) {
    const std::size_t at = line.find(separator);
    if (at == std::string_view::npos)
        return false;
    key = trim(line.substr(0, at));
    value = trim(line.substr(at + 1));
    return true;
}

} // namespace zv::wbem::live
