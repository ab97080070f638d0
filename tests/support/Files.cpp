/*
 * Moves whole files between disk and memory in binary mode, so CR LF and NUL bytes pass unchanged,
 * and converts UTF-16 code units to and from little-endian byte pairs whatever the host's byte
 * order.
 */
#include "support/Files.h"

#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace zv::test {

std::string readBytes(const std::string& path) {
    std::string bytes;
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr)
        return bytes;
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0)
        bytes.append(buffer, n);
    std::fclose(in);
    return bytes;
}

void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

std::u16string readUtf16Le(const std::string& path, bool* oddByteCount) {
    const std::string bytes = readBytes(path);
    if (oddByteCount)
        *oddByteCount = bytes.size() % 2 != 0;
    std::u16string text;
    text.reserve(bytes.size() / 2);
    // Testing i + 1 leaves out a lone last byte and copes with an empty file: five bytes give two
    // units, none gives none.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        // Widening through unsigned char keeps a byte such as 0xE9 from being sign-extended into
        // the other half of the unit.
        const auto low = static_cast<unsigned char>(bytes[i]);
        const auto high = static_cast<unsigned char>(bytes[i + 1]);
        text.push_back(static_cast<char16_t>(low | (high << 8)));
    }
    return text;
}

std::string utf16LeWithMark(std::u16string_view text) {
    std::string bytes = "\xFF\xFE";
    for (const char16_t c : text) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    return bytes;
}

} // namespace zv::test
