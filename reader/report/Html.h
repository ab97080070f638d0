#pragma once
// An HTML page built as text, where markup can only come from the
// program's own literals and everything else passes the escaper of the
// place it goes (reader/report/Escape.h): a text from the database has no
// way in but text(), attribute() and url().

#include <cstdint>
#include <string>
#include <string_view>

namespace zv::reader::report {

// Markup written into the program: made only from a literal, at compile time.
class Markup {
public:
    template <std::size_t N>
    consteval Markup(const char (&literal)[N]) : text_(literal, N - 1) {}
    std::string_view text() const { return text_; }

private:
    std::string_view text_;
};

class Html {
public:
    Html& operator<<(Markup markup) {
        out_.append(markup.text());
        return *this;
    }
    // Text of an element.
    Html& text(std::string_view text);
    // The value of an attribute whose quotes the markup around it writes.
    Html& attribute(std::string_view text);
    // A relative URL path, in an href or src whose quotes the markup writes.
    Html& url(std::string_view path);
    Html& number(std::int64_t n);

    // <td>text</td>, <th scope="row">text</th>.
    Html& cell(std::string_view text);
    Html& rowHeader(std::string_view text);
    // <a href="path">text</a>.
    Html& link(std::string_view path, std::string_view text);

    const std::string& str() const { return out_; }
    std::size_t size() const { return out_.size(); }

private:
    std::string out_;
};

} // namespace zv::reader::report
