/*
 * Builds a report in a hidden sibling folder and swaps it into place at the end. The calls must
 * come in the order open, write for each file, then publish. fresh_ names the folder that the
 * destructor removes: the unfinished report after a failure, the old site after an exchange,
 * nothing after a plain move.
 */
#include "reader/report/SiteFolder.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/File.h"
#include "platform/System.h"
#include "text/Utf.h"

namespace zv::reader::report {

namespace fs = std::filesystem;

namespace {

fs::path systemPath(std::string_view bytes) {
    return fs::path(std::string(bytes));
}

// Whether the folder is one this command may replace.
bool replaceable(const fs::path& folder) {
    // An error while looking counts as not replaceable, so a folder that cannot be examined is
    // kept.
    std::error_code e;
    if (fs::exists(folder / std::string(kSiteMark), e))
        return true;
    return fs::is_empty(folder, e) && !e;
}

} // namespace

SiteFolder::~SiteFolder() {
    if (!fresh_.empty()) {
        std::error_code e;
        fs::remove_all(systemPath(fresh_), e);
    }
}

bool SiteFolder::fail(const std::string& what) {
    error_ = what;
    return false;
}

bool SiteFolder::open(const std::string& target) {
    std::string trimmed = target;
    // "out/" becomes "out", while "/" stays. With a slash at the end, filename() below would be
    // empty.
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    target_ = trimmed;
    const fs::path place = systemPath(target_);
    std::error_code e;
    if (fs::exists(place, e)) {
        if (!fs::is_directory(place, e))
            return fail(target + " is not a folder");
        if (!replaceable(place))
            return fail(target + " holds something other than a report (no " + std::string(kSiteMark) +
                        "); not replaced");
    }
    const fs::path parent = place.has_parent_path() ? place.parent_path() : fs::path(".");
    fs::create_directories(parent, e);
    if (e)
        return fail("cannot make " + parent.string() + ": " + e.message());
    // For "/srv/report" and process 4711 this is "/srv/.report.new-4711".
    const fs::path fresh =
        parent / ("." + place.filename().string() + ".new-" + std::to_string(platform::processId()));
    // Clears what an earlier process with the same number may have left. If something still stands
    // there, create_directory returns false, perhaps without an error code, hence the two
    // messages.
    fs::remove_all(fresh, e);
    if (!fs::create_directory(fresh, e))
        return fail("cannot make " + fresh.string() + ": " + (e ? e.message() : std::string("it exists")));
    fresh_ = fresh.string();
    return write(kSiteMark, "A report of ZvTarnwickRead: the next report replaces this folder.\n");
}

bool SiteFolder::write(std::string_view relative, std::string_view content) {
    const fs::path file = systemPath(fresh_) / systemPath(relative);
    std::error_code e;
    // A failure here is not reported by itself; the file then cannot be opened, and the check
    // after close finds it.
    fs::create_directories(file.parent_path(), e);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    // Closing flushes the buffer, so a full disk shows in the stream's state before it is tested.
    out.close();
    if (!out)
        return fail("cannot write " + file.string());
    bytes_ += content.size();
    return true;
}

bool SiteFolder::publish() {
    const std::u16string from = fromSystemBytes(fresh_);
    const std::u16string to = fromSystemBytes(target_);
    std::error_code e;
    if (!fs::exists(systemPath(target_), e)) {
        if (const std::uint32_t error = platform::moveFileNoReplace(from, to))
            return fail("cannot move the report into " + target_ + " (" + platform::errorText(error) + ")");
        // The folder has moved, so the destructor has nothing left to remove.
        fresh_.clear();
        return true;
    }
    if (const std::uint32_t error = platform::exchangePaths(from, to))
        return fail("cannot put the report in place of " + target_ + " (" + platform::errorText(error) + ")");
    // The old site is now where the new one was written, and goes with it.
    return true;
}

} // namespace zv::reader::report
