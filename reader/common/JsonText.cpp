#include "reader/common/JsonText.h"

#include "text/Utf.h"

namespace zv::reader {

namespace {

bool plain(char16_t c) {
    return c >= 0x20 && c < 0x80 && c != u'"' && c != u'\\';
}

// Escapes and characters beyond ASCII, one at a time.
void appendSlowly(std::string& out, std::u16string_view text) {
    constexpr char kHex[] = "0123456789abcdef";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (plain(c)) {
            out += static_cast<char>(c);
        } else if (c == u'"' || c == u'\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            const char escape[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
            out.append(escape, sizeof escape);
        } else {
            std::size_t end = i + 1;
            while (end < text.size() && text[end] >= 0x80)
                ++end;
            appendUtf8(out, text.substr(i, end - i));
            i = end - 1;
        }
    }
}

} // namespace

void appendJsonString(std::string& out, std::u16string_view text) {
    // Most texts are plain ASCII: written straight into room made for them.
    const std::size_t start = out.size();
    out.resize(start + text.size() + 2);
    char* to = out.data() + start;
    *to++ = '"';
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (!plain(c)) {
            out.resize(static_cast<std::size_t>(to - out.data()));
            appendSlowly(out, text.substr(i));
            out += '"';
            return;
        }
        *to++ = static_cast<char>(c);
    }
    *to = '"';
}

std::string jsonString(std::string_view text) {
    std::string out;
    appendJsonString(out, fromUtf8(text));
    return out;
}

} // namespace zv::reader
