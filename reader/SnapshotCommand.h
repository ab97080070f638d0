#pragma once
// rows and load: the snapshots of deliveries and document files as rows,
// written as JSON lines or loaded into a database with their history.

#include "reader/ReadOptions.h"

namespace zv::reader {

// The exit code.
int runSnapshotCommand(const ReadOptions& options);

} // namespace zv::reader
