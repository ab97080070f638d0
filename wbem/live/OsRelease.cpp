/*
 * Reads the os-release file into key and value pairs, undoing shell-style quoting. Lines that
 * don't parse are skipped, and with no file the result is simply empty.
 */
#include "wbem/live/OsRelease.h"

#include <fstream>

#include "wbem/live/LiveFiles.h"

namespace zv::wbem::live {

// Searches in file order, so the first of several equal keys wins.
std::optional<std::string> OsRelease::get(std::string_view key) const {
    for (const auto& [k, v] : fields)
        if (k == key)
            return v;
    return std::nullopt;
}

// The outputs may be overwritten even when this returns false, so use them only on success.
bool parseOsReleaseLine(std::string_view line, std::string& key, std::string& value) {
    line = trim(line);
    if (line.empty() || line.front() == '#')
        return false;
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos || eq == 0)
        return false;
    key.assign(line.substr(0, eq));
    for (const char c : key)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
    std::string_view raw = line.substr(eq + 1);
    value.clear();
    char quote = 0;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (quote == 0 && (c == '"' || c == '\'')) {
            quote = c;
        } else if (quote != 0 && c == quote) {
            quote = 0;
        } else if (c == '\\' && quote != '\'' && i + 1 < raw.size()) {
            // Outside single quotes a backslash takes the next character literally: "a\"b" gives
            // a"b.
            value.push_back(raw[++i]);
        } else {
            value.push_back(c);
        }
    }
    // An unclosed quote rejects the whole line.
    return quote == 0;
}

OsRelease readOsRelease(const LiveSources& sources) {
    OsRelease release;
    std::ifstream in(sources.etc / "os-release", std::ios::binary);
    // The fallback applies only if the first file can't be opened, not if it is empty.
    if (!in)
        in.open(sources.usr / "lib" / "os-release", std::ios::binary);
    std::string line, key, value;
    while (in && std::getline(in, line))
        if (parseOsReleaseLine(line, key, value))
            release.fields.emplace_back(key, value);
    return release;
}

} // namespace zv::wbem::live
