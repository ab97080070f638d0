#pragma once
// Decorators around the service's interfaces, and COM calls around the
// system's, that answer what a fault plan says and record what they were
// sent; everything else goes on to the service unchanged.

#include "platform/ComCalls.h"
#include "support/FaultPlan.h"

namespace zv::test {

// The COM call table whose calls carry out `plan`: set-up faults, and every
// context and locator created comes back decorated.
platform::ComCalls faultyComCalls(FaultPlan& plan);

} // namespace zv::test
