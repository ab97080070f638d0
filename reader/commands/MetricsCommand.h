#pragma once
// metrics: the fleet of a database that load wrote, in Prometheus' text
// format, on standard output or replacing a file whole.

#include "reader/commands/ReadOptions.h"

namespace zv::reader {

// The exit code.
int runMetrics(const ReadOptions& options);

} // namespace zv::reader
