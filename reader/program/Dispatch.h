#pragma once
// The reader's command line to the command that it names.

#include <string>
#include <vector>

#include "reader/common/ReaderOutside.h"

namespace zv::reader {

// argv[1] on, as the system's bytes; returns the exit code.
int runReader(const std::vector<std::string>& arguments, const ReaderOutside& outside);

} // namespace zv::reader
