#pragma once
// list: one line for each delivery of the source, checked.

#include "reader/commands/ReadOptions.h"
#include "reader/common/ReaderOutside.h"

namespace zv::reader {

// The exit code.
int runList(const ReadOptions& options, const ReaderOutside& outside);

} // namespace zv::reader
