/*
 * Wraps a scratch folder for a test and builds paths in it; file() and wide() only join names and
 * create nothing.
 */
#include "support/TempFolder.h"

#include <stdexcept>

#include "text/Utf.h"

namespace zv::test {

TempFolder::TempFolder() : folder_(ScratchPath::Kind::Folder, "zvtest-") {
    if (!folder_.made())
        throw std::runtime_error("no new folder could be made in the temporary folder");
}

std::string TempFolder::file(const std::string& name) const {
    return path() + "/" + name;
}

std::u16string TempFolder::wide(const std::string& name) const {
    return fromUtf8(file(name));
}

} // namespace zv::test
