#include "wbem/Service.h"

#include <atomic>

#include "wbem/Context.h"
#include "wbem/Locator.h"
#include "wbem/live/LiveClasses.h"
#include "wbem/testing/FaultPlan.h"
#include "wbem/testing/ServiceOverride.h"

namespace zv::wbem {

namespace {

Repository* g_override = nullptr;
// Security is set once per process, as COM does.
std::atomic<bool> g_securitySet{false};
thread_local int t_comInitialized = 0;

void registerClasses(Repository& repository) {
    registerLiveClasses(repository, live::LiveSources{});
}

} // namespace

Repository& defaultRepository() {
    // The service lives as long as the process: taking its classes apart at
    // exit would only cost a short run time, and the system takes the
    // memory back.
    static Repository& repository = *new Repository;
    static const bool registered = [] {
        registerClasses(repository);
        return true;
    }();
    static_cast<void>(registered);
    return repository;
}

Repository& activeRepository() {
    return g_override != nullptr ? *g_override : defaultRepository();
}

HRESULT initializeCom(void* reserved) {
    if (reserved != nullptr)
        return E_INVALIDARG;
    return t_comInitialized++ == 0 ? S_OK : S_FALSE;
}

HRESULT initializeSecurity(void* securityDescriptor, LONG authServiceCount, void* authServices, void* reserved1,
                           std::uint32_t authnLevel, std::uint32_t impLevel, void* authList,
                           std::uint32_t capabilities, void* reserved3) {
    static_cast<void>(securityDescriptor);
    static_cast<void>(authList);
    static_cast<void>(capabilities);
    if (t_comInitialized == 0)
        return CO_E_NOTINITIALIZED;
    if (testing::FaultPlan* plan = testing::activePlan(); plan != nullptr && plan->initializeSecurity &&
                                                          *plan->initializeSecurity < 0)
        return *plan->initializeSecurity;
    if (reserved1 != nullptr || reserved3 != nullptr || authServiceCount < -1 ||
        (authServiceCount > 0 && authServices == nullptr) || authnLevel > 6 || impLevel > 4)
        return E_INVALIDARG;
    if (g_securitySet.exchange(true))
        return RPC_E_TOO_LATE;
    return S_OK;
}

HRESULT createInstance(const CLSID& classId, IUnknown* outer, std::uint32_t context, const IID& interfaceId,
                       void** object) {
    if (object == nullptr)
        return E_POINTER;
    *object = nullptr;
    if (t_comInitialized == 0)
        return CO_E_NOTINITIALIZED;
    const bool isContext = classId == CLSID_WbemContext;
    const bool isLocator = classId == CLSID_WbemLocator;
    if ((!isContext && !isLocator) || (context & CLSCTX_INPROC_SERVER) == 0)
        return REGDB_E_CLASSNOTREG;
    if (outer != nullptr)
        return CLASS_E_NOAGGREGATION;
    if (testing::FaultPlan* plan = testing::activePlan(); plan != nullptr) {
        const std::optional<HRESULT>& fault = isContext ? plan->createContext : plan->createLocator;
        if (fault && *fault < 0)
            return *fault;
    }
    if (isContext) {
        if (!(interfaceId == IID_IWbemContext))
            return E_NOINTERFACE;
        IWbemContext* created = Context::create();
        *object = created;
        return created != nullptr ? S_OK : E_OUTOFMEMORY;
    }
    if (!(interfaceId == IID_IWbemLocator))
        return E_NOINTERFACE;
    IWbemLocator* created = Locator::create();
    *object = created;
    return created != nullptr ? S_OK : E_OUTOFMEMORY;
}

namespace testing {

void overrideRepository(Repository* repository) {
    g_override = repository;
}

void resetProcessSecurity() {
    g_securitySet = false;
}

ScopedService::ScopedService(Repository& repository, FaultPlan* plan) : previousPlan_(activePlan()) {
    overrideRepository(&repository);
    installPlan(plan);
    resetProcessSecurity();
}

ScopedService::~ScopedService() {
    overrideRepository(nullptr);
    installPlan(previousPlan_);
    resetProcessSecurity();
}

} // namespace testing

} // namespace zv::wbem
