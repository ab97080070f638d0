#pragma once
// The program entry: one run, ended with the exit code of the step that failed.

#include "delivery/LogAsEvent.h"
#include "platform/ComCalls.h"

namespace zv {

// What a run reaches outside the process: the COM calls of the capture and
// what the delivery uses. Made with no arguments: the system's own.
struct RunOutside {
    platform::ComCalls com;
    DeliveryOutside delivery;
};

// Runs the whole sequence and returns the exit code (0 to 5).
int RunTarnwick(int argc, const char16_t* const* argv, const RunOutside& outside);

// The entry as the system calls it: runs and ends the process with exit().
[[noreturn]] void wmain(int argc, const char16_t* const* argv, const RunOutside& outside);

} // namespace zv
