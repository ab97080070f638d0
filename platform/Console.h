#pragma once
// The console is the standard error stream; nothing goes to standard output.

#include <string_view>

namespace zv::platform {

void writeConsole(std::u16string_view text);

} // namespace zv::platform
