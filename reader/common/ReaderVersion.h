#pragma once
// The package's version, as the build took it from the Debian changelog.

#include <string_view>

namespace zv::reader {

extern const std::string_view kPackageVersion;

} // namespace zv::reader
