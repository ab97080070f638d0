#pragma once
// Decorators around the service's interfaces, and COM calls around the
// system's, that answer what a fault plan says and record what they were
// sent; everything else goes on to the service unchanged.

#include "platform/ComCalls.h"
#include "support/FaultPlan.h"

namespace zv::test {

// The COM call table whose calls carry out `plan` and go on to `inner`:
// set-up faults, and every context and locator created comes back
// decorated. One plan at a time.
platform::ComCalls faultyComCalls(FaultPlan& plan, const platform::ComCalls& inner);

} // namespace zv::test
