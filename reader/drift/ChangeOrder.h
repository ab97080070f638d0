#pragma once
// One order of a pair's changes and of an added or removed instance's
// values, whatever the source, so that the journal, documents and either
// database write the same report of the same pair.

#include <vector>

#include "reader/drift/Drift.h"

namespace zv::reader::drift {

// Class, then instance path, then property, each without regard to ASCII
// case as the management service compares names; ties by the kind, then
// the names as written, then the values as the report shows them.
bool changeBefore(const Change& a, const Change& b);

// An instance's values as a report lists them: by name, without the
// system properties and without nulls (what a snapshot leaves out).
void reportedValues(std::vector<ParsedProperty>& values);

} // namespace zv::reader::drift
