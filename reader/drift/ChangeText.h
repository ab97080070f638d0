#pragma once
// The drift report for people: which snapshots, a summary line per class
// (instances added, removed and changed, and properties changed), then
// the changes grouped by class and instance, old -> new. Values stand in
// their typed form (reader/values/TypedValue.h): numbers as numbers (a
// uint8 31, not 0x1f), texts and a datetime's document text quoted and
// escaped so that each stays on its line, arrays in brackets, shown
// element by element where that is shorter.

#include <string>
#include <vector>

#include "reader/drift/Drift.h"
#include "reader/drift/Snapshot.h"

namespace zv::reader::drift {

// One value on one line.
std::string valueText(const ParsedProperty& value);

// The lines that show a property's change, each without its indentation.
std::vector<std::string> changeLines(const std::u16string& property, const ParsedProperty& before,
                                     const ParsedProperty& after);

class TextReport {
public:
    void add(const Change& change) { changes_.push_back(change); }
    std::string render(const Snapshot& before, const Snapshot& after) const;

private:
    std::vector<Change> changes_;
};

} // namespace zv::reader::drift
