#pragma once
// --version: the reader's name and the package's version.

namespace zv::reader {

// The exit code.
int runVersion();

} // namespace zv::reader
