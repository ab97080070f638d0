#pragma once
// Runs the real COM entry points against a repository of the test's own,
// from a clean process state, and with a fault plan the decorators of
// FaultyService.h stand between the caller and the service.

#include "support/FaultPlan.h"
#include "wbem/Repository.h"

namespace zv::test {

// For the scope: the repository serves new connections, the process
// security starts unset, and with a plan the COM call table goes through
// the decorators. Restores all three.
class ScopedService {
public:
    explicit ScopedService(wbem::Repository& repository, FaultPlan* plan = nullptr);
    ~ScopedService();
    ScopedService(const ScopedService&) = delete;
    ScopedService& operator=(const ScopedService&) = delete;
};

} // namespace zv::test
