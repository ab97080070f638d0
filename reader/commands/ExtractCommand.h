#pragma once
// extract: the documents of the source's complete deliveries, into a
// folder or one of them to standard output.

#include "reader/commands/ReadOptions.h"
#include "reader/common/ReaderOutside.h"

namespace zv::reader {

// The exit code.
int runExtract(const ReadOptions& options, const ReaderOutside& outside);

} // namespace zv::reader
