#pragma once
// What a run said it generated, and whether a document is the complete,
// well-formed one of such a run.

#include <string>
#include <vector>

#include "support/TestJournal.h"

namespace zv::test {

struct RunStatistics {
    int queries = -1;
    int instances = -1;
    int properties = -1;
};

// From the run's console line "XML data was generated. ..."; false when
// the line is not there.
bool statisticsOf(const std::string& console, RunStatistics& statistics);

// Empty when `bytes` is a complete, well-formed document with as many
// instances and properties as `statistics` says; otherwise what is wrong.
std::string documentProblem(const std::string& bytes, const RunStatistics& statistics);

// The document the records of one delivery carry: ordered by record
// number, their pieces joined and inflated. Empty when they do not make
// one whole delivery.
std::string deliveredDocument(std::vector<JournalEntry> entries);

} // namespace zv::test
