#pragma once
// The CIM DTD 2.2 that documents are validated against: it lies in the
// shared folder beside the checkout, not in the repository.

#include <filesystem>
#include <string>

namespace zv::test {

// Empty when the DTD is not there.
inline std::string cimDtdPath() {
    const std::string path = ZV_SOURCE_DIR "/../shared/cim/CIM_DTD_V22.dtd";
    return std::filesystem::exists(path) ? path : std::string();
}

} // namespace zv::test
