// Sends the entries of a journal export stream on standard input to the
// journal through its native protocol, as the tool does, leaving out the
// fields the journal sets itself. Built under the tool's own name, so that
// the journal's _COMM and _EXE name the tool: the entries differ from the
// tool's only in what the account running this can set. With --run-id ID
// every entry carries that RUN_ID instead of its own.

#include <cstdint>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>
#include <sys/uio.h>
#include <vector>

#include <systemd/sd-journal.h>

namespace {

bool sendEntry(std::vector<std::string>& fields) {
    std::vector<iovec> parts;
    for (std::string& f : fields)
        parts.push_back(iovec{f.data(), f.size()});
    return parts.empty() || sd_journal_sendv(parts.data(), static_cast<int>(parts.size())) == 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string runId = argc == 3 && std::string(argv[1]) == "--run-id" ? argv[2] : "";
    const std::string in((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    std::vector<std::string> fields;
    std::size_t at = 0;
    int failed = 0;
    while (at < in.size()) {
        if (in[at] == '\n') {
            failed += sendEntry(fields) ? 0 : 1;
            fields.clear();
            ++at;
            continue;
        }
        const std::size_t lineEnd = in.find('\n', at);
        const std::size_t equals = in.find('=', at);
        if (lineEnd == std::string::npos)
            return 2;
        std::string name;
        std::string value;
        if (equals != std::string::npos && equals < lineEnd) {
            name = in.substr(at, equals - at);
            value = in.substr(equals + 1, lineEnd - equals - 1);
            at = lineEnd + 1;
        } else {
            name = in.substr(at, lineEnd - at);
            std::uint64_t length = 0;
            for (int i = 7; i >= 0; --i)
                length = (length << 8) | static_cast<unsigned char>(in[lineEnd + 1 + static_cast<std::size_t>(i)]);
            value = in.substr(lineEnd + 9, length);
            at = lineEnd + 9 + length + 1;
        }
        if (name == "RUN_ID" && !runId.empty())
            value = runId;
        if (!name.starts_with("_"))
            fields.push_back(name + "=" + value);
    }
    failed += sendEntry(fields) ? 0 : 1;
    if (failed != 0)
        std::fprintf(stderr, "%d entries could not be sent\n", failed);
    return failed == 0 ? 0 : 1;
}
