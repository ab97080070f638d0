#pragma once
// The COM calls a capture is handed in a test: the real entry points, with
// the connections serving a repository of the test's own, the security
// set-up answered as in a new process, and with a fault plan the
// decorators of FaultyService.h between the caller and the service.

#include "platform/ComCalls.h"
#include "support/FaultPlan.h"
#include "wbem/Repository.h"

namespace zv::test {

// One at a time: the calls find the repository of the scope that is open.
class ScopedService {
public:
    explicit ScopedService(wbem::Repository& repository, FaultPlan* plan = nullptr);
    ~ScopedService();
    ScopedService(const ScopedService&) = delete;
    ScopedService& operator=(const ScopedService&) = delete;

    const platform::ComCalls& calls() const { return calls_; }

private:
    platform::ComCalls calls_;
};

// CoInitializeSecurity as the first call of a process answers it: the
// system's checks of the arguments stand, a second call is not too late.
HRESULT freshProcessSecurity(PSECURITY_DESCRIPTOR descriptor, LONG services, void* authentication,
                             void* reserved1, DWORD level, DWORD impersonation, void* list, DWORD capabilities,
                             void* reserved3);

} // namespace zv::test
