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
    const auto takePlain = [&] {
        out += fromUtf8(json.substr(plain, i - plain));
    };
    while (i < json.size() && json[i] != '"') {
        if (json[i] != '\\') {
            ++i;
            continue;
        }
        takePlain();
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
        more = json[i++] == ',';
    }
    skip();
    return i == json.size();
}

} // namespace zv::reader
