#pragma once
// The reader's diff command: which snapshots are compared, the report,
// and the exit code (the bits of the changes found, or an error).

#include <string>
#include <string_view>
#include <vector>

#include "reader/commands/DiffOptions.h"
#include "reader/common/ReaderOutside.h"

namespace zv::reader {

extern const std::string_view kDiffHelp;

// argv[1] on, with "diff" among them.
int runDiff(const std::vector<std::string>& arguments, const ReaderOutside& outside);

} // namespace zv::reader
