#pragma once
// The names of a list file, one a line, read the way the class list is:
// pieces of at most 255 characters, a piece that begins a line with '#' a
// comment to the end of its line, white space around a name dropped, empty
// lines skipped.

#include <functional>
#include <string_view>

#include "platform/TextFile.h"

namespace zv {

// Reads the open file to its end, handing on each name in file order.
void readListNames(platform::TextFileReader& file, const std::function<void(std::u16string_view)>& take);

} // namespace zv
