#pragma once
// diff over a database that load wrote: the snapshots of its history, and
// between two of them what its value, change and event rows say changed,
// without any document read again.

#include <string>

#include "reader/source/SourceOptions.h"
#include "reader/drift/IgnoreList.h"
#include "reader/drift/ReportWriter.h"

namespace zv::reader::drift {

// The bits of the changes found, or an error code.
// `selection`: the hosts, runs and window of the snapshots compared.
int diffFromDatabase(const std::string& path, const SourceOptions& selection, const IgnoreList& ignore,
                     ReportWriter& out);

} // namespace zv::reader::drift
