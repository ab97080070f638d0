#pragma once
// The program entry: one run, ended with the exit code of the step that failed.

namespace zv {

// Runs the whole sequence and returns the exit code (0 to 5).
int RunTarnwick(int argc, const char16_t* const* argv);

// The entry as the system calls it: runs and ends the process with exit().
[[noreturn]] void wmain(int argc, const char16_t* const* argv);

} // namespace zv
