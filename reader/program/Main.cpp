// The reader's entry: its arguments stay the system's bytes, as do the
// journal's fields it works on. The run reaches the system's own zlib.

#include <string>
#include <vector>

#include "reader/program/Dispatch.h"

int main(int argc, char** argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.emplace_back(argv[i]);
    return zv::reader::runReader(arguments, zv::reader::ReaderOutside{});
}
