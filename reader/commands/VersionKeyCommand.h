#pragma once
// version-key: the sort key of each version given, for a query's parameter.

#include "reader/commands/ReadOptions.h"

namespace zv::reader {

// The exit code.
int runVersionKey(const ReadOptions& options);

} // namespace zv::reader
