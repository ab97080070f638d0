#pragma once
// Reads a text file one blank-line separated paragraph at a time, so that a
// large file (the dpkg status database) is never held whole.

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace zv::wbem::live {

class ParagraphReader {
public:
    explicit ParagraphReader(const std::filesystem::path& path) : in_(path, std::ios::binary) {}
    bool isOpen() const { return in_.is_open(); }
    // The lines of the next paragraph without line ends; false at the end.
    bool next(std::vector<std::string>& lines);

private:
    std::ifstream in_;
};

// Splits "key<sep>value", both trimmed; false without the separator.
bool splitField(std::string_view line, char separator, std::string_view& key, std::string_view& value);

} // namespace zv::wbem::live
