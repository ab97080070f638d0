#include "reader/store/TsvRows.h"

#include <charconv>
#include <cmath>
#include <utility>

#include "text/Utf.h"

namespace zv::reader::store {

void TsvRows::separate() {
    if (rowOpen_) {
        bytes_ += '\t';
    }
    rowOpen_ = true;
}

void TsvRows::Text(std::string_view utf8) {
    separate();
    std::size_t plain = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        char escaped = 0;
        switch (utf8[i]) {
        case '\t': escaped = 't'; break;
        case '\n': escaped = 'n'; break;
        case '\r': escaped = 'r'; break;
        case '\0': escaped = '0'; break;
        case '\\': escaped = '\\'; break;
        default: continue;
        }
        bytes_.append(utf8.substr(plain, i - plain));
        bytes_ += '\\';
        bytes_ += escaped;
        plain = i + 1;
    }
    bytes_.append(utf8.substr(plain));
}

void TsvRows::Text(std::u16string_view text) {
    separate();
    // ASCII straight in, escaped; a run of anything else as UTF-8, which
    // never holds a byte that needs an escape.
    std::size_t i = 0;
    while (i < text.size()) {
        const char16_t c = text[i];
        if (c >= 0x80) {
            std::size_t end = i + 1;
            while (end < text.size() && text[end] >= 0x80) {
                ++end;
            }
            appendUtf8(bytes_, text.substr(i, end - i));
            i = end;
            continue;
        }
        switch (c) {
        case u'\t': bytes_ += "\\t"; break;
        case u'\n': bytes_ += "\\n"; break;
        case u'\r': bytes_ += "\\r"; break;
        case u'\0': bytes_ += "\\0"; break;
        case u'\\': bytes_ += "\\\\"; break;
        default: bytes_ += static_cast<char>(c); break;
        }
        ++i;
    }
}

void TsvRows::Int(std::int64_t value) {
    separate();
    char text[24];
    auto result = std::to_chars(text, text + sizeof text, value);
    bytes_.append(text, result.ptr);
}

void TsvRows::UInt(std::uint64_t value) {
    separate();
    char text[24];
    auto result = std::to_chars(text, text + sizeof text, value);
    bytes_.append(text, result.ptr);
}

void TsvRows::Real(double value) {
    separate();
    if (std::isnan(value)) {
        bytes_ += "nan";
        return;
    }
    if (std::isinf(value)) {
        bytes_ += value < 0 ? "-inf" : "inf";
        return;
    }
    char text[32];
    auto result = std::to_chars(text, text + sizeof text, value);
    bytes_.append(text, result.ptr);
}

void TsvRows::Null() {
    separate();
    bytes_ += "\\N";
}

void TsvRows::EndRow() {
    bytes_ += '\n';
    rowOpen_ = false;
    ++rows_;
}

void TsvRows::Truncate(Mark mark) {
    if (mark.bytes <= bytes_.size()) {
        bytes_.resize(mark.bytes);
        rows_ = mark.rows;
    }
    rowOpen_ = false;
}

std::string TsvRows::Take() {
    std::string taken = std::move(bytes_);
    Clear();
    return taken;
}

void TsvRows::Clear() {
    bytes_.clear();
    rows_ = 0;
    rowOpen_ = false;
}

} // namespace zv::reader::store
