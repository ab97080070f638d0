/*
 * Makes a randomly named folder below the system's temporary directory and deletes the whole tree
 * with the object; file() and wide() build paths and create nothing.
 */
#include "support/TempFolder.h"

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <random>

#include "text/Utf.h"

namespace zv::test {

// Made only when the name is new, and owner-only, as mkdtemp would; this
// way on every system the tests run on.
TempFolder::TempFolder() {
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[32];
        std::snprintf(name, sizeof name, "zvtest-%08x%08x", random(), random());
        const std::filesystem::path candidate = base / name;
        std::error_code ec;
        // False for a name already taken as well as for an error, so either leads to a new name,
        // 100 tries at most.
        if (std::filesystem::create_directory(candidate, ec)) {
            std::filesystem::permissions(candidate, std::filesystem::perms::owner_all, ec);
            path_ = candidate.generic_string();
            return;
        }
    }
    throw std::runtime_error("no new folder could be made in " + base.string());
}

TempFolder::~TempFolder() {
    std::error_code ec;
    // The overload with an error code reports a failed removal without throwing out of the
    // destructor.
    std::filesystem::remove_all(path_, ec);
}

std::string TempFolder::file(const std::string& name) const {
    return path_ + "/" + name;
}

std::u16string TempFolder::wide(const std::string& name) const {
    return fromUtf8(file(name));
}

} // namespace zv::test
