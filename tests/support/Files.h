#pragma once
// Whole-file reads and writes for setting up and checking test files.

#include <string>
#include <string_view>

namespace zv::test {

// Empty when the file cannot be read.
std::string readBytes(const std::string& path);
void writeBytes(const std::string& path, const std::string& bytes);

// The file's bytes taken as UTF-16LE code units; a trailing odd byte is
// dropped and reported through oddByteCount when given.
std::u16string readUtf16Le(const std::string& path, bool* oddByteCount = nullptr);

// The text as UTF-16LE bytes behind the byte-order mark FF FE.
std::string utf16LeWithMark(std::u16string_view text);

} // namespace zv::test
