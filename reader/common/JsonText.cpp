#include "reader/common/JsonText.h"

#include <array>

#include "text/Utf.h"

namespace zv::reader {

namespace {

// The ASCII characters written as they are.
constexpr std::array<bool, 0x80> kPlain = [] {
    std::array<bool, 0x80> plain{};
    for (std::size_t c = 0x20; c < plain.size(); ++c)
        plain[c] = c != '"' && c != '\\';
    return plain;
}();

bool plain(char16_t c) {
    return c < kPlain.size() && kPlain[c];
}

// Plain characters as they are, in runs; escapes and characters beyond
// ASCII between them.
void appendSlowly(std::string& out, std::u16string_view text) {
    constexpr char kHex[] = "0123456789abcdef";
    for (std::size_t i = 0; i < text.size();) {
        std::size_t end = i;
        while (end < text.size() && plain(text[end]))
            ++end;
        const std::size_t at = out.size();
        out.resize(at + (end - i));
        for (std::size_t k = i; k < end; ++k)
            out[at + k - i] = static_cast<char>(text[k]);
        if (end == text.size())
            return;
        const char16_t c = text[end];
        i = end + 1;
        if (c == u'"' || c == u'\\') {
            const char escape[] = {'\\', static_cast<char>(c)};
            out.append(escape, sizeof escape);
        } else if (c < 0x20) {
            const char escape[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
            out.append(escape, sizeof escape);
        } else {
            while (i < text.size() && text[i] >= 0x80)
                ++i;
            appendUtf8(out, text.substr(end, i - end));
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
