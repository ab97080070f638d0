#pragma once
// A fresh folder of its own for one test, removed with everything in it.

#include <string>

namespace zv::test {

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The folder, without a trailing separator.
    const std::string& path() const { return path_; }
    // path() + "/" + name.
    std::string file(const std::string& name) const;
    // file(name) as the program's wide text.
    std::u16string wide(const std::string& name) const;

private:
    std::string path_;
};

} // namespace zv::test
