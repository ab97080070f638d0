#pragma once
// The one escaper of each place a text from the database goes in the
// report: HTML text (also inside SVG), a double-quoted attribute, a
// relative URL path, a CSV field, a Prometheus label value. Each takes
// the text as it is stored and writes valid UTF-8: a malformed byte
// becomes U+FFFD, so nothing can end a string or a tag early by stealth.

#include <string>
#include <string_view>

namespace zv::reader::report {

// & < > " ' as character references.
void appendHtmlText(std::string& out, std::string_view text);
// The same: attributes are always double-quoted, and no text goes into an
// unquoted one, an event handler, a style or a script.
void appendHtmlAttribute(std::string& out, std::string_view text);
// Every byte but letters, digits, - . _ ~ and / percent-encoded: a
// relative path that cannot become a scheme, a query or another host, and
// needs no further escaping inside an attribute.
void appendUrlPath(std::string& out, std::string_view path);
// RFC 4180: a field with a comma, a quote, CR or LF in double quotes, its
// quotes doubled. A text that a spreadsheet would take for a formula
// (=, +, -, @, tab or CR first, and not a number) gets an apostrophe
// before it.
void appendCsvField(std::string& out, std::string_view text);
// Prometheus' text format: backslash, double quote and line feed escaped.
void appendLabelValue(std::string& out, std::string_view text);

} // namespace zv::reader::report
