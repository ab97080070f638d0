#pragma once
// report: the fleet of a database that load wrote, as a static site.

#include "reader/commands/ReadOptions.h"

namespace zv::reader {

// The exit code.
int runReport(const ReadOptions& options);

} // namespace zv::reader
