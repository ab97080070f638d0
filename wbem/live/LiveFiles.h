#pragma once
// Small readers for the text files of /proc, /sys and /etc.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "wbem/Provider.h"

namespace zv::wbem::live {

// The whole file (proc files report size 0, so it is read to its end).
bool readFile(const std::filesystem::path& path, std::string& out);
// The first line without its line end.
bool readLine(const std::filesystem::path& path, std::string& out);

std::string_view trim(std::string_view text);
std::optional<std::uint64_t> parseUnsigned(std::string_view text);
std::optional<std::int64_t> parseSigned(std::string_view text);

std::optional<std::uint64_t> readUnsigned(const std::filesystem::path& path);
std::optional<std::string> readTrimmedLine(const std::filesystem::path& path);

std::u16string widen(std::string_view utf8);

CimValue textValue(std::string_view utf8);
CimValue textOrNull(const std::optional<std::string>& utf8);
CimValue unsignedOrNull(const std::optional<std::uint64_t>& value);

} // namespace zv::wbem::live
