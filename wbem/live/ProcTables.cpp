/*
 * Reads machine-wide figures from text files under the proc directory and counts the entries there
 * that are processes. The readers open their source afresh on each call and share no state, so two
 * calls may see different moments. A source that cannot be opened gives empty optionals, not
 * zeros.
 */
#include "wbem/live/ProcTables.h"

#include <fstream>
#include <string>
#include <system_error>

#include "wbem/live/LiveFiles.h"
#include "wbem/live/ParagraphReader.h"

namespace zv::wbem::live {

std::optional<std::int64_t> bootTime(const LiveSources& sources) {
    std::ifstream in(sources.proc / "stat", std::ios::binary);
    std::string line;
    while (in && std::getline(in, line))
        if (line.rfind("btime ", 0) == 0)
            return parseSigned(trim(std::string_view(line).substr(6)));
    return std::nullopt;
}

bool isProcessId(std::string_view name) {
    // The loop below would accept an empty name, so it is refused here.
    if (name.empty())
        return false;
    for (const char c : name)
        if (c < '0' || c > '9')
            return false;
    return true;
}

std::optional<std::uint64_t> countProcesses(const LiveSources& sources) {
    std::error_code ec;
    std::filesystem::directory_iterator it(sources.proc, ec);
    if (ec)
        return std::nullopt;
    std::uint64_t count = 0;
    for (const std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
        if (ec)
            break;
        if (isProcessId(it->path().filename().string()))
            ++count;
    }
    return count;
}

MemoryInfo readMemoryInfo(const LiveSources& sources) {
    MemoryInfo info;
    std::ifstream in(sources.proc / "meminfo", std::ios::binary);
    std::string line;
    while (in && std::getline(in, line)) {
        std::string_view key, value;
        if (!splitField(line, ':', key, value))
            continue;
        // "MemTotal:   16384 kB" arrives here as "16384 kB" and is cut to "16384"; a value without
        // the unit is parsed as it stands.
        if (value.size() > 3 && value.substr(value.size() - 3) == " kB")
            value = trim(value.substr(0, value.size() - 3));
        const std::optional<std::uint64_t> kib = parseUnsigned(value);
        if (key == "MemTotal")
            info.memTotal = kib;
        else if (key == "MemAvailable")
            info.memAvailable = kib;
        else if (key == "SwapTotal")
            info.swapTotal = kib;
        else if (key == "SwapFree")
            info.swapFree = kib;
    }
    return info;
}

} // namespace zv::wbem::live
