#pragma once
// A version's sort key: a text whose byte order is the order of
// `dpkg --compare-versions`, so that a database sorts and compares
// versions in plain SQL (2.9 before 2.10, 1:2.36-9+deb12u4 after 2.37).
//
// The rule, for those who query the key column:
//   [epoch:]upstream[-revision], the epoch all digits before the first
//   ':', the revision after the last '-'. The key is the epoch's number,
//   " ", the upstream's part, " ", the revision's part. A part alternates
//   runs of non-digits and of digits, as dpkg compares them:
//   - a non-digit run: each character by its rank, '~' first ("!"), then
//     the run's end ('"'), then the letters, then every other character
//     (printable ASCII by its code; any other character after them all,
//     as "w" and four hex digits of its UTF-16 unit), then '"';
//   - a digit run: the number of its digits without leading zeros as one
//     character from "0" (no digits) up, then those digits; 78 digits or
//     more take "~" and the count in four digits.
//   Trailing runs that dpkg treats as absent (an empty non-digit run with
//   the number 0) are left out, and a part always ends with '"'.
// Keys are printable ASCII, compared as bytes (SQLite's BINARY collation,
// ClickHouse's String order).

#include <string>
#include <string_view>

namespace zv::reader {

std::string versionKey(std::u16string_view version);

} // namespace zv::reader
