/*
 * Appends database text to HTML, URLs, CSV and Prometheus labels in the form that each needs. The
 * HTML, CSV and label functions share eachCharacter, which hands ASCII bytes to the format's own
 * callback and deals with the rest; appendUrlPath goes byte by byte, as its output is pure ASCII.
 */
#include "reader/report/Escape.h"

#include "text/Utf.h"

namespace zv::reader::report {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Calls `one(c)` for each ASCII byte, copies other valid characters and
// writes U+FFFD for each malformed byte.
template <class One>
void eachCharacter(std::string& out, std::string_view text, One&& one) {
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            one(static_cast<char>(c));
            ++i;
            continue;
        }
        const Utf8Character u = decodeUtf8(text.substr(i));
        if (u.valid)
            out.append(text.substr(i, u.length));
        else
            out.append(kReplacement);
        // A malformed byte moves on by one only, so a valid character right after it is still
        // kept.
        i += u.valid ? u.length : 1;
    }
}

void appendHtml(std::string& out, std::string_view text) {
    eachCharacter(out, text, [&](char c) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        // NUL is valid UTF-8 but not allowed in HTML, so it is replaced as well.
        case '\0': out.append(kReplacement); break;
        default: out += c; break;
        }
    });
}

// Lets signed figures such as -5 or +1.5e3 stay as they are in a CSV field; a lone "-" has no
// digit and does not count.
bool isNumber(std::string_view text) {
    if (text.starts_with('-') || text.starts_with('+'))
        text.remove_prefix(1);
    bool digit = false;
    for (const char c : text) {
        if (c >= '0' && c <= '9')
            digit = true;
        else if (c != '.' && c != 'e' && c != 'E' && c != '-' && c != '+')
            return false;
    }
    return digit;
}

} // namespace

void appendHtmlText(std::string& out, std::string_view text) {
    appendHtml(out, text);
}

void appendHtmlAttribute(std::string& out, std::string_view text) {
    appendHtml(out, text);
}

void appendUrlPath(std::string& out, std::string_view path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const char ch : path) {
        // A plain char may be negative, which would spoil the table index below; the bytes C3 A9
        // become %C3%A9.
        const unsigned char c = static_cast<unsigned char>(ch);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~' || c == '/') {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
}

void appendCsvField(std::string& out, std::string_view text) {
    std::string field;
    if (!text.empty() && (text[0] == '=' || text[0] == '+' || text[0] == '-' || text[0] == '@' || text[0] == '\t' ||
                          text[0] == '\r') &&
        !isNumber(text))
        field += '\'';
    eachCharacter(field, text, [&](char c) { field += c; });
    // Decided on the finished field, apostrophe included. The text a "b" is written as "a ""b""",
    // while one without special characters stays bare.
    if (field.find_first_of(",\"\r\n") == std::string::npos) {
        out += field;
        return;
    }
    out += '"';
    for (const char c : field) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

void appendLabelValue(std::string& out, std::string_view text) {
    eachCharacter(out, text, [&](char c) {
        switch (c) {
        // Without this, a stored backslash followed by n would read back as a line feed.
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\n': out += "\\n"; break;
        default: out += c; break;
        }
    });
}

} // namespace zv::reader::report
