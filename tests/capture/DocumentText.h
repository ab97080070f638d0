#pragma once
// Reading a captured document in tests: its lines, the machine's own name
// taken out, and the expected documents kept under tests/capture/expected/.

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/System.h"
#include "support/Files.h"
#include "text/Utf.h"

namespace zv::test {

// The lines of a document without their CR LF; `ok` is false when the file
// does not start with the byte-order mark or a line does not end in CR LF.
inline std::vector<std::string> documentLines(const std::string& bytes, bool& ok) {
    std::vector<std::string> lines;
    ok = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0;
    std::size_t at = ok ? 3 : 0;
    while (at < bytes.size()) {
        const std::size_t end = bytes.find('\n', at);
        if (end == std::string::npos || end == at || bytes[end - 1] != '\r') {
            ok = false;
            lines.push_back(bytes.substr(at));
            break;
        }
        lines.push_back(bytes.substr(at, end - 1 - at));
        at = end + 1;
    }
    return lines;
}

// The document with every mention of this machine's name as a server
// replaced by HOST, so that an expected document holds on every machine.
inline std::string withoutHostName(std::string text) {
    std::u16string wide;
    if (platform::computerName(wide) != 0 || wide.empty())
        return text;
    const std::string name = toUtf8(wide);
    const std::pair<std::string, std::string> forms[] = {
        {"\\\\" + name + "\\", "\\\\HOST\\"},
        {"<VALUE>" + name + "</VALUE>", "<VALUE>HOST</VALUE>"},
        {"<HOST>" + name + "</HOST>", "<HOST>HOST</HOST>"},
    };
    for (const auto& [from, to] : forms) {
        for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
    }
    return text;
}

inline std::string expectedPath(const std::string& name) {
    return std::string(ZV_SOURCE_DIR) + "/tests/capture/expected/" + name;
}

// ZV_WRITE_EXPECTED=1 writes the document as the new expected one instead
// of comparing; what it writes must be read through before it is kept.
inline bool writingExpected() {
    const char* flag = std::getenv("ZV_WRITE_EXPECTED");
    return flag != nullptr && std::string(flag) == "1";
}

} // namespace zv::test
