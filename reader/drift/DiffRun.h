#pragma once
// The reader's diff command: which snapshots are compared, the report,
// and the exit code (the bits of the changes found, or an error).

#include <string>
#include <vector>

#include "reader/ReadRun.h"

namespace zv::reader::drift {

extern const std::string_view kDiffHelp;

// argv[1] on, with "diff" among them.
int runDiff(const std::vector<std::string>& arguments, const ReaderOutside& outside);

} // namespace zv::reader::drift
