#pragma once
// load: the snapshots of deliveries and document files into a database
// (SQLite or ClickHouse) with their history.

#include "reader/commands/ReadOptions.h"
#include "reader/common/ReaderOutside.h"

namespace zv::reader {

// The exit code.
int runLoad(const ReadOptions& options, const ReaderOutside& outside);

} // namespace zv::reader
