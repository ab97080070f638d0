#pragma once
// A file or folder of the temporary folder under a new name, this
// process's own: removed, with everything in it, when the object goes out
// of scope, and also when SIGINT, SIGTERM or SIGHUP ends the process. The
// signal then goes on to the handler that was there when the first one was
// made, or to the default action. A handler installed later takes the
// signal first: one that ends the process itself (the capture's stop
// handler does) must be installed before.

#include <string>

namespace zv::test {

class ScratchPath {
public:
    enum class Kind { File, Folder };

    // Made at once: an empty file (owner-only) named prefix + six random
    // characters + suffix, or a folder (owner-only) named prefix + six
    // random characters. made() says whether it could be.
    ScratchPath(Kind kind, const std::string& prefix, const std::string& suffix = "");
    ~ScratchPath();
    ScratchPath(const ScratchPath&) = delete;
    ScratchPath& operator=(const ScratchPath&) = delete;

    bool made() const { return !path_.empty(); }
    // Empty when nothing could be made.
    const std::string& path() const { return path_; }

private:
    std::string path_;
    int slot_ = -1;
    // A child forked without exec inherits the object, never the file.
    long owner_ = 0;
};

} // namespace zv::test
