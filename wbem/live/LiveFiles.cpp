/*
 * Reads small text files and converts their contents to numbers, UTF-16 text or CIM values. The
 * file readers report failure through false or an empty optional, and the last two converters turn
 * an absent value into a CIM null.
 */
#include "wbem/live/LiveFiles.h"

#include <charconv>
#include <fstream>

#include "text/Utf.h"

namespace zv::wbem::live {

bool readFile(const std::filesystem::path& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    out.clear();
    char buffer[4096];
    // The last, partial block makes read() fail but still counts its bytes: a file of 5000 bytes
    // arrives as 4096 and then 904. The next read counts 0 and ends the loop.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0)
        out.append(buffer, static_cast<std::size_t>(in.gcount()));
    // Reaching the end also sets the fail bit, so only bad(), a real read error, counts as
    // failure.
    return !in.bad();
}

bool readLine(const std::filesystem::path& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    out.clear();
    // An empty file gives an empty line and still succeeds.
    std::getline(in, out);
    return !in.bad();
}

std::string_view trim(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::optional<std::uint64_t> parseUnsigned(std::string_view text) {
    std::uint64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // The whole text must be digits: "12 kB" stops at the space and gives nothing, as does a value
    // too large for 64 bits. Callers trim first, because from_chars skips no blanks.
    if (text.empty() || ec != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

std::optional<std::int64_t> parseSigned(std::string_view text) {
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

std::optional<std::uint64_t> readUnsigned(const std::filesystem::path& path) {
    std::string line;
    if (!readLine(path, line))
        return std::nullopt;
    return parseUnsigned(trim(line));
}

std::optional<std::string> readTrimmedLine(const std::filesystem::path& path) {
    std::string line;
    if (!readLine(path, line))
        return std::nullopt;
    const std::string_view t = trim(line);
    // A blank first line counts as missing, so callers can go on to a fallback.
    if (t.empty())
        return std::nullopt;
    return std::string(t);
}

std::u16string widen(std::string_view utf8) {
    return fromUtf8(utf8);
}

CimValue textValue(std::string_view utf8) {
    return CimValue::text(fromUtf8(utf8));
}

CimValue textOrNull(const std::optional<std::string>& utf8) {
    return utf8 ? textValue(*utf8) : CimValue::null();
}

CimValue unsignedOrNull(const std::optional<std::uint64_t>& value) {
    return value ? CimValue::unsignedInteger(*value) : CimValue::null();
}

} // namespace zv::wbem::live
