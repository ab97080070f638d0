// The system's entry: arguments arrive as bytes and go on as wide text; bytes
// that are not UTF-8 survive, so a name given names exactly that file.

#include <string>
#include <vector>

#include "driver/Entry.h"
#include "text/Utf.h"

int main(int argc, char** argv) {
    std::vector<std::u16string> arguments;
    arguments.reserve(static_cast<std::size_t>(argc));
    for (int i = 0; i < argc; ++i)
        arguments.push_back(zv::fromSystemBytes(argv[i]));
    std::vector<const char16_t*> pointers;
    for (const std::u16string& a : arguments)
        pointers.push_back(a.c_str());
    pointers.push_back(nullptr);
    zv::wmain(argc, pointers.data());
}
