#pragma once
// JSON strings, the one way every output of the reader writes them; a
// value's JSON is reader/values/TypedValue.h's.

#include <string>
#include <string_view>
#include <vector>

namespace zv::reader {

// UTF-16 text as a JSON string in UTF-8; quotes, backslashes and control
// characters escaped.
void appendJsonString(std::string& out, std::u16string_view text);

// UTF-8 text the same way; a sequence that is not UTF-8 becomes U+FFFD.
std::string jsonString(std::string_view text);

// Texts as a JSON array of strings.
void appendJsonStrings(std::string& out, const std::vector<std::u16string>& texts);

} // namespace zv::reader
