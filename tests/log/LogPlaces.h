#pragma once
// A private folder per test holding the registry file and the default log
// folder (where the lock of its log lives too), so no test meets the
// machine's own.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/posix/Locations.h"
#include "support/ScratchPath.h"
#include "text/Utf.h"

namespace zv::test {

namespace fs = std::filesystem;

// The registry editor's version 5 header and the settings key, CR LF ends.
inline std::string settingsFile(const std::string& values) {
    return "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Zovrent\\WBEM]\r\n" + values;
}

// What the version 5 export really is: UTF-16LE behind a byte-order mark.
inline std::string utf16File(const std::string& utf8) {
    std::string bytes = "\xff\xfe";
    for (const char16_t c : fromUtf8(utf8)) {
        bytes.push_back(static_cast<char>(c & 0xff));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    return bytes;
}

inline void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes;
    char buffer[8192];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0)
        bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
    return bytes;
}

// A log file as text: its UTF-16LE code units.
inline std::u16string readLog(const fs::path& path) {
    const std::string bytes = readFile(path);
    std::u16string text;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                             (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    return text;
}

inline std::vector<std::string> logLines(const fs::path& path) {
    std::vector<std::string> lines;
    const std::string text = toUtf8(readLog(path));
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

class LogPlaces : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch_.made());
        root_ = scratch_.path();
        fs::create_directories(root_ / "default");
        savedRegistry_ = platform::posix::registryFile();
        savedDefault_ = platform::posix::defaultLogFolder();
        platform::posix::setRegistryFile(registryPath().string());
        platform::posix::setDefaultLogFolder(fromUtf8(defaultFolder().string() + "/"));
    }

    void TearDown() override {
        platform::posix::setRegistryFile(savedRegistry_);
        platform::posix::setDefaultLogFolder(savedDefault_);
    }

    fs::path registryPath() const { return root_ / "wbem.reg"; }
    fs::path defaultFolder() const { return root_ / "default"; }
    const fs::path& root() const { return root_; }

    void writeRegistry(const std::string& bytes) const { writeFile(registryPath(), bytes); }

private:
    const ScratchPath scratch_{ScratchPath::Kind::Folder, "zvlog-"};
    fs::path root_;
    std::string savedRegistry_;
    std::u16string savedDefault_;
};

} // namespace zv::test
