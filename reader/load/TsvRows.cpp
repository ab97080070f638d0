/*
 * Builds rows of tab-separated text in one growing buffer. Each value method first calls
 * separate(), which writes the tab between two fields, so values are appended in column order and
 * EndRow closes the row. Truncate goes back to an earlier byte and row count.
 */
#include "reader/load/TsvRows.h"

#include <charconv>
#include <cmath>

#include "text/Utf.h"

namespace zv::reader::load {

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
        // Copies the plain run since the last escape in one piece, then the escape; a, tab, b
        // comes out as a, backslash, t, b.
        bytes_.append(utf8.substr(plain, i - plain));
        bytes_ += '\\';
        bytes_ += escaped;
        plain = i + 1;
    }
    bytes_.append(utf8.substr(plain));
}

void TsvRows::Text(std::u16string_view text) {
    utf8_.clear();
    appendUtf8(utf8_, text);
    Text(std::string_view(utf8_));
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
    // Text doubles each backslash, so a text that reads \N is written as \\N and stays distinct
    // from this null.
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
    // The next value then starts a row without a tab, so a mark belongs between rows.
    rowOpen_ = false;
}

void TsvRows::Clear() {
    bytes_.clear();
    rows_ = 0;
    rowOpen_ = false;
}

} // namespace zv::reader::load
