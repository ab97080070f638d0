/*
 * Writes UTF-16 text as JSON strings and reads a JSON array back into UTF-16 texts. Writing starts
 * on a fast path for plain ASCII and hands the rest to appendSlowly at the first character that
 * needs more. Reading moves one index forward through the text, shared by readJsonArray and
 * readJsonString. Both directions append to the caller's string or vector and leave what it held
 * before.
 */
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

// The size test must come first: a UTF-16 unit can lie far beyond the table's 0x80 entries.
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
            // The whole run beyond ASCII goes into one conversion, since a surrogate pair cut in
            // two could not become one character.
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
    // Room for one byte per character and the two quotes, which is exact as long as every
    // character is plain.
    out.resize(start + text.size() + 2);
    char* to = out.data() + start;
    *to++ = '"';
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (!plain(c)) {
            // Cut back to what is written so far, so that the slow path appends right behind it.
            // For the text ab"c the opening quote and ab stay, and the rest goes on from index 2.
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

namespace {

bool isJsonSpace(char c) {
    return c == ' ' || c == '\n' || c == '\t' || c == '\r';
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The string that starts after the opening quote at `i`; `i` then stands
// after its closing quote. A \u escape is one UTF-16 unit, so that a pair
// of them makes one character.
bool readJsonString(std::string_view json, std::size_t& i, std::u16string& out) {
    std::size_t plain = i;
    // Takes the unescaped stretch from `plain` up to `i`. It ends only at a quote or a backslash,
    // bytes that never occur inside a multi-byte UTF-8 sequence, so no character is cut.
    const auto takePlain = [&] {
        out += fromUtf8(json.substr(plain, i - plain));
    };
    while (i < json.size() && json[i] != '"') {
        if (json[i] != '\\') {
            ++i;
            continue;
        }
        takePlain();
        // A backslash as the last byte has nothing to escape, and reading on would pass the end.
        if (++i == json.size())
            return false;
        const char c = json[i++];
        switch (c) {
        case 'n': out += u'\n'; break;
        case 'r': out += u'\r'; break;
        case 't': out += u'\t'; break;
        case 'b': out += u'\b'; break;
        case 'f': out += u'\f'; break;
        case '"': case '\\': case '/': out += static_cast<char16_t>(c); break;
        case 'u': {
            unsigned unit = 0;
            for (int k = 0; k < 4; ++k) {
                const int digit = i < json.size() ? hexDigit(json[i++]) : -1;
                if (digit < 0)
                    return false;
                unit = unit * 16 + static_cast<unsigned>(digit);
            }
            out += static_cast<char16_t>(unit);
            break;
        }
        default:
            return false;
        }
        plain = i;
    }
    // The text ran out before a closing quote.
    if (i == json.size())
        return false;
    takePlain();
    ++i;
    return true;
}

} // namespace

bool readJsonArray(std::string_view json, std::vector<std::u16string>& elements) {
    std::size_t i = 0;
    const auto skip = [&] {
        while (i < json.size() && isJsonSpace(json[i]))
            ++i;
    };
    skip();
    if (i == json.size() || json[i++] != '[')
        return false;
    skip();
    // The empty array is settled here, so that in the loop an element is always due: [1,] fails
    // there because nothing stands before the bracket.
    bool more = i == json.size() || json[i] != ']';
    if (!more)
        ++i;
    while (more) {
        skip();
        if (i == json.size())
            return false;
        std::u16string element;
        if (json[i] == '"') {
            if (!readJsonString(json, ++i, element))
                return false;
        } else {
            // An element without quotes, such as a number, true or null, is kept as it is spelled,
            // so null and "null" give the same text.
            const std::size_t start = i;
            while (i < json.size() && json[i] != ',' && json[i] != ']' && !isJsonSpace(json[i]))
                ++i;
            if (i == start)
                return false;
            element = fromUtf8(json.substr(start, i - start));
        }
        elements.push_back(std::move(element));
        skip();
        if (i == json.size() || (json[i] != ',' && json[i] != ']'))
            return false;
        // A comma asks for another element, the bracket ends the loop; either one is stepped over.
        more = json[i++] == ',';
    }
    skip();
    // Only blanks may follow the closing bracket. On failure `elements` keeps those read before
    // it.
    return i == json.size();
}

} // namespace zv::reader
