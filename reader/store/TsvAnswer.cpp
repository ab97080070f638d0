/*
 * Walks a tab-separated answer one row at a time. Next() cuts a line off the unread rest and
 * unescapes its fields; Text(), Int() and Real() then read that row by column index, so Next()
 * comes first. A null reads as empty text, told apart only by its flag.
 */
#include "reader/store/TsvAnswer.h"

#include <charconv>
#include <cstdlib>
#include <string>

namespace zv::reader::store {

bool TsvAnswer::Next() {
    fields_.clear();
    nulls_.clear();
    if (rest_.empty()) {
        return false;
    }
    std::size_t end = rest_.find('\n');
    std::string_view line = rest_.substr(0, end);
    // A final newline leaves nothing behind, so it yields no extra row.
    rest_ = end == std::string_view::npos ? std::string_view{} : rest_.substr(end + 1);
    std::string field;
    bool escapedOnly = false; // the field is exactly \N
    for (std::size_t i = 0;; ++i) {
        if (i == line.size() || line[i] == '\t') {
            nulls_.push_back(escapedOnly && field == "N");
            fields_.push_back(nulls_.back() ? std::string() : field);
            field.clear();
            escapedOnly = false;
            if (i == line.size()) {
                break;
            }
            continue;
        }
        // A backslash ending the line has nothing to escape and stays as text.
        if (line[i] != '\\' || i + 1 == line.size()) {
            field += line[i];
            continue;
        }
        char c = line[++i];
        switch (c) {
        case 't': field += '\t'; break;
        case 'n': field += '\n'; break;
        case 'r': field += '\r'; break;
        case '0': field += '\0'; break;
        case 'b': field += '\b'; break;
        case 'f': field += '\f'; break;
        case 'N':
            // `\N` alone is null, while a plain `N` or `\Nx` (read as `Nx`) is text.
            escapedOnly = field.empty();
            field += 'N';
            break;
        default: field += c; break;
        }
    }
    return true;
}

std::string_view TsvAnswer::Text(std::size_t at) const {
    return at < fields_.size() ? std::string_view(fields_[at]) : std::string_view{};
}

std::int64_t TsvAnswer::Int(std::size_t at) const {
    std::int64_t value = 0;
    std::string_view text = Text(at);
    // On failure or overflow value stays 0; `12x` gives 12.
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

double TsvAnswer::Real(std::size_t at) const {
    // strtod reads ClickHouse's inf, -inf and nan too.
    std::string text(Text(at));
    return std::strtod(text.c_str(), nullptr);
}

} // namespace zv::reader::store
