#pragma once
// rows: the snapshots of deliveries and document files as JSON lines, one
// object per property value.

#include "reader/commands/ReadOptions.h"
#include "reader/common/ReaderOutside.h"

namespace zv::reader {

// The exit code.
int runRows(const ReadOptions& options, const ReaderOutside& outside);

} // namespace zv::reader
