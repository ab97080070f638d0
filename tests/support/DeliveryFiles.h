#pragma once
// Files of the delivery tests: a temporary folder per test, documents and
// the diagnostic log read back.

#include <cstddef>
#include <filesystem>
#include <string>

namespace zv::test {

class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::u16string wide(const std::string& name) const;

private:
    std::filesystem::path path_;
};

// A UTF-16LE log file as UTF-8; empty when there is none.
std::string readLogText(const std::filesystem::path& file);

// A CIM-XML-like document, byte-order mark and CR LF line ends, of about
// `lines` property lines carrying pseudo-random hexadecimal values.
std::string makeDocument(std::size_t lines, unsigned seed);

// The bytes a zlib stream inflates to, at most expectedSize + 1 of them.
std::string inflate(const std::string& stream, std::size_t expectedSize);

} // namespace zv::test
