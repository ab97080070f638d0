#include "support/ScopedService.h"

#include "platform/ComCalls.h"
#include "platform/standin/ComRuntime.h"
#include "support/FaultyService.h"
#include "wbem/Service.h"

namespace zv::test {

ScopedService::ScopedService(wbem::Repository& repository, FaultPlan* plan) {
    wbem::registerService();
    wbem::serveRepository(&repository);
    platform::forgetProcessSecurityForTests();
    if (plan != nullptr)
        platform::comCalls() = faultyComCalls(*plan);
}

ScopedService::~ScopedService() {
    platform::comCalls() = platform::ComCalls{};
    wbem::serveRepository(nullptr);
    platform::forgetProcessSecurityForTests();
}

} // namespace zv::test
