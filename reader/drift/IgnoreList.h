#pragma once
// What a drift report leaves out: whole classes, and single properties of
// a class, named as "Class" or "Class.Property" and compared without
// regard to ASCII case.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <functional>
#include <string_view>

namespace zv::reader::drift {

class IgnoreList {
public:
    using Names = std::set<std::u16string, std::less<>>; // folded

    // "Class" or "Class.Property"; false for an entry that names neither.
    bool add(std::u16string_view entry);
    // Every entry of a list file (the class list's format); `passedOver`
    // is told each line that names neither. 0 or the system error code of
    // the opening.
    std::uint32_t addFile(std::u16string_view path,
                          const std::function<void(std::u16string_view)>& passedOver = {});

    bool ignoresClass(std::u16string_view className) const;
    bool ignoresProperty(std::u16string_view className, std::u16string_view property) const;
    // The folded names of the properties left out of a class; null for none.
    const Names* propertiesOf(std::u16string_view className) const;
    bool empty() const { return classes_.empty() && properties_.empty(); }
    // Each entry, folded: a class with an empty property for the whole class.
    template <class F>
    void forEach(F take) const {
        for (const std::u16string& c : classes_)
            take(c, std::u16string_view());
        for (const auto& [c, names] : properties_)
            for (const std::u16string& p : names)
                take(c, std::u16string_view(p));
    }

private:
    Names classes_;
    std::map<std::u16string, Names, std::less<>> properties_; // by folded class
};

// The shipped list: in the folder of configuration beside the program, or
// the system's when the program is installed.
std::u16string defaultIgnoreFile();

} // namespace zv::reader::drift
