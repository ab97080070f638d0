#pragma once
// A fresh folder of its own for one test, removed with everything in it
// (also when a signal ends the test program).

#include <string>

#include "support/ScratchPath.h"

namespace zv::test {

class TempFolder {
public:
    // Throws when no folder can be made: no test can run without it.
    TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The folder, without a trailing separator.
    const std::string& path() const { return folder_.path(); }
    // path() + "/" + name.
    std::string file(const std::string& name) const;
    // file(name) as the program's wide text.
    std::u16string wide(const std::string& name) const;

private:
    ScratchPath folder_;
};

} // namespace zv::test
