// Windows: removed when the object goes out of scope, not when a console's
// Ctrl+C ends the test program. A name is taken only when it is new, as
// mkstemp and mkdtemp take theirs.

#include "support/ScratchPath.h"

#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <system_error>

namespace zv::test {

namespace {

// Makes a new, empty file or folder below the system's temporary folder and removes it with its
// contents when the object ends. The constructor draws names from randomSix until one can be
// created, and only then sets path_. An empty path_ thus means that nothing was made, and the
// destructor leaves it alone.
std::string randomSix(std::random_device& random) {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string six;
    // The array has 37 bytes with its terminating null; subtracting one keeps the index within the
    // 36 characters.
    for (int i = 0; i < 6; ++i)
        six.push_back(kLetters[random() % (sizeof kLetters - 1)]);
    return six;
}

} // namespace

ScratchPath::ScratchPath(Kind kind, const std::string& prefix, const std::string& suffix) {
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec) {
        std::fprintf(stderr, "no temporary folder: %s\n", ec.message().c_str());
        return;
    }
    std::random_device random;
    // Bounded, because a folder that cannot be written to fails for every name, just as a taken
    // name does.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path candidate =
            base / (prefix + randomSix(random) + (kind == Kind::File ? suffix : std::string()));
        bool made = false;
        if (kind == Kind::Folder) {
            // False for a folder that exists already, so it is never adopted and later deleted.
            made = std::filesystem::create_directory(candidate, ec);
        } else {
            const HANDLE file = ::CreateFileW(candidate.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                              FILE_ATTRIBUTE_NORMAL, nullptr);
            made = file != INVALID_HANDLE_VALUE;
            if (made)
                ::CloseHandle(file);
        }
        if (made) {
            path_ = candidate.generic_string();
            return;
        }
    }
    std::fprintf(stderr, "nothing new could be made in %s\n", base.string().c_str());
}

ScratchPath::~ScratchPath() {
    if (path_.empty())
        return;
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
    if (ec)
        std::fprintf(stderr, "cannot remove %s: %s\n", path_.c_str(), ec.message().c_str());
}

} // namespace zv::test
