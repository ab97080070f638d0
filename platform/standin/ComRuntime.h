#pragma once
// Test seam of the COM stand-in: forgets that the process's security was
// set, so the next CoInitializeSecurity answers as in a new process.

namespace zv::platform {

void forgetProcessSecurityForTests();

} // namespace zv::platform
