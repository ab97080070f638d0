#pragma once
// A change as one JSON object on a line of its own, with its kind, the
// host, the class, the instance, the property with its two values (as
// reader/values/TypedValue.h writes them: a datetime as its text), and the
// two snapshots.

#include <string>

#include "reader/drift/Drift.h"
#include "reader/drift/Snapshot.h"

namespace zv::reader::drift {

// A value as JSON: null, a number, true or false, a string, or an array.
std::string jsonValue(const ParsedProperty& value);

// Without the line feed.
std::string changeJson(const Change& change, const Snapshot& before, const Snapshot& after);

} // namespace zv::reader::drift
