#include "driver/Entry.h"

#include <cstdlib>

namespace zv {

int RunTarnwick(int argc, const char16_t* const* argv) {
    (void)argc;
    (void)argv;
    return 3;
}

void wmain(int argc, const char16_t* const* argv) {
    std::exit(RunTarnwick(argc, argv));
}

} // namespace zv
