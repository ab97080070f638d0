#pragma once
// The table behind replaceLibraryForTests, shared by every system's loader.

#include <string_view>

namespace zv::platform {

// The file a load of `name` opens: the name itself, or what a test put in its place.
std::u16string_view libraryToLoad(std::u16string_view name);

} // namespace zv::platform
