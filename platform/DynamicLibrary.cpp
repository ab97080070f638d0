// What the loaders of every system share: the tests' replacements.

#include "platform/DynamicLibrary.h"

#include <map>

#include "platform/LibraryReplacements.h"

namespace zv::platform {

namespace {

// Lookups and edits share one table, built on first use: replaceLibraryForTests fills it, and
// libraryToLoad answers from it by exact name.
std::map<std::u16string, std::u16string, std::less<>>& replacements() {
    static std::map<std::u16string, std::u16string, std::less<>> table;
    return table;
}

} // namespace

// The view points into the table on a hit, so it lasts until that entry is changed or erased; on a
// miss it is the caller's own text.
std::u16string_view libraryToLoad(std::u16string_view name) {
    const auto& table = replacements();
    if (const auto found = table.find(name); found != table.end())
        return found->second;
    return name;
}

void replaceLibraryForTests(std::u16string_view name, std::u16string_view replacement) {
    auto& table = replacements();
    // Empty means undo: the name loads as itself again, and one never replaced is left alone.
    if (replacement.empty()) {
        if (const auto found = table.find(name); found != table.end())
            table.erase(found);
        return;
    }
    table.insert_or_assign(std::u16string(name), std::u16string(replacement));
}

} // namespace zv::platform
