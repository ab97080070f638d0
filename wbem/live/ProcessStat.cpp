/*
 * Turns a proc stat line into typed values and maps the kernel's state letter to a CIM code. The
 * parser cuts the line at the parentheses around the command, splits what follows at spaces and
 * newlines, and picks the fields by their number in the whole line.
 */
#include "wbem/live/ProcessStat.h"

#include <vector>

#include "wbem/live/LiveFiles.h"

namespace zv::wbem::live {

// The pid and the command are stored before the later fields are checked, so the contents of out
// count only when the result is true.
bool parseProcessStat(std::string_view line, ProcessStat& out) {
    // The command may hold spaces and parentheses itself; it ends at the last ')'.
    const std::size_t open = line.find('(');
    // In "7 (a (b) c) S 1" the first '(' and the last ')' enclose the command "a (b) c".
    const std::size_t close = line.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open)
        return false;
    const auto pid = parseUnsigned(trim(line.substr(0, open)));
    if (!pid)
        return false;
    out.pid = *pid;
    out.command.assign(line.substr(open + 1, close - open - 1));

    // fields[0] is field 3 (state) of the stat line.
    std::vector<std::string_view> fields;
    std::string_view rest = line.substr(close + 1);
    while (!rest.empty()) {
        const std::size_t start = rest.find_first_not_of(" \n");
        if (start == std::string_view::npos)
            break;
        rest.remove_prefix(start);
        const std::size_t end = rest.find_first_of(" \n");
        fields.push_back(rest.substr(0, end));
        if (end == std::string_view::npos)
            break;
        rest.remove_prefix(end);
    }
    // Field 24 is the highest one read and sits at index 21, hence at least 22 entries. The state
    // must be a single character.
    if (fields.size() < 22 || fields[0].size() != 1)
        return false;
    // Takes the number a field has in the whole line, so field(14) is fields[11]. Numbers below 3
    // would fall outside the vector.
    const auto field = [&](int number) { return fields[static_cast<std::size_t>(number - 3)]; };
    const auto parent = parseUnsigned(field(4));
    const auto user = parseUnsigned(field(14));
    const auto system = parseUnsigned(field(15));
    const auto threads = parseUnsigned(field(20));
    const auto start = parseUnsigned(field(22));
    const auto vsize = parseUnsigned(field(23));
    const auto rss = parseSigned(field(24));
    if (!parent || !user || !system || !threads || !start || !vsize || !rss)
        return false;
    out.state = field(3)[0];
    out.parentPid = *parent;
    out.userTicks = *user;
    out.systemTicks = *system;
    out.threads = *threads;
    out.startTicks = *start;
    out.virtualBytes = *vsize;
    out.residentPages = *rss;
    return true;
}

std::uint16_t executionState(char state) {
    switch (state) {
    case 'R':
        return 3; // Running
    case 'S': // sleeping until an event
    case 'D': // waiting for I/O
    case 'I': // idle kernel thread
        return 4; // Blocked
    case 'T':
    case 't':
        return 8; // Stopped
    case 'Z':
    case 'X':
        return 7; // Terminated
    default:
        return 0; // Unknown
    }
}

} // namespace zv::wbem::live
