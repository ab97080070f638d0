#pragma once
// A file written beside its final name ("<name>.<6 random characters>.part")
// and renamed into place when complete. Until then it is removed when the
// object goes, and also when SIGINT, SIGTERM or SIGHUP ends the process:
// the handler removes it and then does what was set up for the signal
// before. One at a time per process.

#include <cstdint>
#include <string>

#include "platform/Handles.h"

namespace zv::platform::posix {

class PartFile {
public:
    PartFile() = default;
    ~PartFile();
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    // Creates the file exclusively, owner-only, write-only. 0 or the
    // system error code.
    std::uint32_t create(const std::string& finalName);
    int descriptor() const { return file_.get(); }
    const std::string& path() const { return path_; }

    // Flushes the file to disk and renames it to the final name: over what
    // stands there, or, without `replace`, only where nothing does (EEXIST
    // otherwise, and the part file stays until the object goes).
    std::uint32_t commit(bool replace = true);

private:
    void discard();

    UniqueFile file_;
    bool guarded_ = false;
    std::string finalName_;
    std::string path_;
};

} // namespace zv::platform::posix
