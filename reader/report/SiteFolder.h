#pragma once
// The folder of a report, written whole beside its place and then put
// there in one step: a new folder is renamed into place (or exchanged with
// the old one, which is then removed), so that a web server serving the
// place never serves half a site. An old folder is replaced only when it
// holds the mark of a report, or nothing.

#include <string>
#include <string_view>

namespace zv::reader::report {

// The file that marks a folder as a report's.
inline constexpr std::string_view kSiteMark = ".zvtarnwick-report";

class SiteFolder {
public:
    SiteFolder() = default;
    ~SiteFolder();
    SiteFolder(const SiteFolder&) = delete;
    SiteFolder& operator=(const SiteFolder&) = delete;

    // Makes the new folder beside `target` (and the folders above it when
    // missing); fails when `target` is there and is no report's.
    bool open(const std::string& target);
    // A file at `relative` (with '/' between folders, made as needed).
    bool write(std::string_view relative, std::string_view content);
    // Puts the new folder in place of the target.
    bool publish();
    std::size_t bytesWritten() const { return bytes_; }
    const std::string& error() const { return error_; }

private:
    bool fail(const std::string& what);

    std::string target_;
    std::string fresh_; // the new folder while it is written
    std::size_t bytes_ = 0;
    std::string error_;
};

} // namespace zv::reader::report
