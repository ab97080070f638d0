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

void appendJsonStrings(std::string& out, const std::vector<std::u16string>& texts) {
    out += '[';
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0)
            out += ',';
        appendJsonString(out, texts[i]);
    }
    out += ']';
}

std::string jsonString(std::string_view text) {
    std::string out;
    appendJsonString(out, fromUtf8(text));
    return out;
}

} // namespace zv::reader
