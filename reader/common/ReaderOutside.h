#pragma once
// What the reader reaches outside the process, passed down from its entry.

#include <string>

#include "platform/DynamicLibrary.h"

namespace zv::reader {

// Made with no arguments: the system's own zlib.
struct ReaderOutside {
    std::u16string zlibLibrary{platform::zlibLibraryName()};
};

} // namespace zv::reader
