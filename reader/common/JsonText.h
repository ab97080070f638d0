#pragma once
// JSON strings, the one way every output of the reader writes them.

#include <string>
#include <string_view>

namespace zv::reader {

// UTF-16 text as a JSON string in UTF-8; quotes, backslashes and control
// characters escaped.
void appendJsonString(std::string& out, std::u16string_view text);

// UTF-8 text the same way; a sequence that is not UTF-8 becomes U+FFFD.
std::string jsonString(std::string_view text);

} // namespace zv::reader
