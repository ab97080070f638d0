#pragma once
// Lets a test run the real COM entry points against a repository of its
// own, with a fault plan, from a clean process state.

#include "wbem/Repository.h"
#include "wbem/testing/FaultPlan.h"

namespace zv::wbem::testing {

// nullptr gives the default repository back.
void overrideRepository(Repository* repository);

// Forgets that the process's security was set, so the next
// CoInitializeSecurity succeeds as in a new process.
void resetProcessSecurity();

// For the scope: the repository serves new connections, the plan (if any)
// is installed, and the process security starts unset. Restores all three.
class ScopedService {
public:
    explicit ScopedService(Repository& repository, FaultPlan* plan = nullptr);
    ~ScopedService();
    ScopedService(const ScopedService&) = delete;
    ScopedService& operator=(const ScopedService&) = delete;

private:
    FaultPlan* previousPlan_;
};

} // namespace zv::wbem::testing
