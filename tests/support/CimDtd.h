#pragma once
// The CIM DTD 2.2 that documents are validated against: it lies in the
// shared folder beside the checkout, not in the repository. A missing DTD
// fails the validating tests; a check that passes without checking hides
// the very fault it is there for.

#include <string>

namespace zv::test {

inline std::string cimDtdPath() {
    return ZV_SOURCE_DIR "/../shared/cim/CIM_DTD_V22.dtd";
}

} // namespace zv::test
