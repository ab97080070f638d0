#pragma once
// A name that diff leaves out unless --all is given, as the stores keep it
// in drift_ignore for the questions of changes.

#include <string>

namespace zv::reader::store {

struct IgnoredName {
    std::string classKey;    // folded
    std::string propertyKey; // folded; empty for the whole class
};

} // namespace zv::reader::store
