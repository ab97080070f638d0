#pragma once
// Whole-file reads and writes for setting up and checking test files.

#include <string>

namespace zv::test {

// Empty when the file cannot be read.
std::string readBytes(const std::string& path);
void writeBytes(const std::string& path, const std::string& bytes);

// The file's bytes taken as UTF-16LE code units; a trailing odd byte is
// dropped and reported through oddByteCount when given.
std::u16string readUtf16Le(const std::string& path, bool* oddByteCount = nullptr);

} // namespace zv::test
