// The entry on Linux: the embedded service registers itself with COM, as
// the system's service is registered on Windows, over this machine's own
// sources; arguments arrive as bytes and go on as wide text, and bytes that
// are not UTF-8 survive, so a name given names exactly that file. The run
// reaches the system's own COM, zlib and journal.

#include <string>
#include <vector>

#include "driver/Entry.h"
#include "text/Utf.h"
#include "wbem/Service.h"

int main(int argc, char** argv) {
    zv::wbem::registerService(zv::wbem::live::LiveSources{});
    std::vector<std::u16string> arguments;
    arguments.reserve(static_cast<std::size_t>(argc));
    for (int i = 0; i < argc; ++i)
        arguments.push_back(zv::fromSystemBytes(argv[i]));
    std::vector<const char16_t*> pointers;
    for (const std::u16string& a : arguments)
        pointers.push_back(a.c_str());
    pointers.push_back(nullptr);
    zv::wmain(argc, pointers.data(), zv::RunOutside{});
}
