// The system's entry: Windows hands the arguments over as wide text. The
// run reaches the system's own COM, zlib and event log.

#include <cwchar>
#include <string>
#include <vector>

#include "driver/Entry.h"
#include "platform/Ole.h"

int wmain(int argc, wchar_t** argv) {
    std::vector<std::u16string> arguments;
    arguments.reserve(static_cast<std::size_t>(argc));
    for (int i = 0; i < argc; ++i)
        arguments.emplace_back(zv::oleView(argv[i]));
    std::vector<const char16_t*> pointers;
    for (const std::u16string& a : arguments)
        pointers.push_back(a.c_str());
    pointers.push_back(nullptr);
    zv::wmain(argc, pointers.data(), zv::RunOutside{});
}
