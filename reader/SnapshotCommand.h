#pragma once
// rows and load: the snapshots of deliveries and document files as rows,
// written as JSON lines or loaded into a database with their history.

#include "reader/ReadOptions.h"
#include "reader/ReadRun.h"

namespace zv::reader {

// The exit code.
int runSnapshotCommand(const ReadOptions& options, const ReaderOutside& outside);

} // namespace zv::reader
