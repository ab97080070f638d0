#include "reader/common/JsonText.h"

#include <cstdio>

#include "text/Utf.h"

namespace zv::reader {

void appendJsonString(std::string& out, std::u16string_view text) {
    thread_local std::string utf8;
    utf8.clear();
    appendUtf8(utf8, text);
    out += '"';
    for (const char c : utf8) {
        const auto u = static_cast<unsigned char>(c);
        if (u == '"' || u == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", u);
            out += escape;
        } else {
            out += c;
        }
    }
    out += '"';
}

std::string jsonString(std::string_view text) {
    std::string out;
    appendJsonString(out, fromUtf8(text));
    return out;
}

} // namespace zv::reader
