#include "wbem/Service.h"

#include "wbem/Context.h"
#include "wbem/Locator.h"
#include "platform/ComCalls.h"
#include "platform/standin/ComRuntime.h"
#include "wbem/live/LiveClasses.h"
#include "wbem/testing/FaultPlan.h"
#include "wbem/testing/ServiceOverride.h"

namespace zv::wbem {

namespace {

Repository* g_override = nullptr;

void registerClasses(Repository& repository) {
    registerLiveClasses(repository, live::LiveSources{});
}

} // namespace

Repository& defaultRepository() {
    static Repository repository;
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

namespace {

// The class object of the context or of the locator: a static object, never
// freed, as a server's class objects live as long as it is registered.
class Factory final : public IClassFactory {
public:
    using Make = IUnknown* (*)();
    explicit Factory(Make make, bool isContext) : make_(make), isContext_(isContext) {}

    HRESULT QueryInterface(REFIID riid, void** ppvObject) override {
        if (ppvObject == nullptr)
            return E_POINTER;
        *ppvObject = nullptr;
        if (!(riid == IID_IUnknown || riid == IID_IClassFactory))
            return E_NOINTERFACE;
        *ppvObject = static_cast<IClassFactory*>(this);
        return S_OK;
    }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }

    HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) override {
        if (ppvObject == nullptr)
            return E_POINTER;
        *ppvObject = nullptr;
        if (pUnkOuter != nullptr)
            return CLASS_E_NOAGGREGATION;
        if (testing::FaultPlan* plan = testing::activePlan(); plan != nullptr) {
            const std::optional<HRESULT>& fault = isContext_ ? plan->createContext : plan->createLocator;
            if (fault && *fault < 0)
                return *fault;
        }
        IUnknown* created = make_();
        if (created == nullptr)
            return E_OUTOFMEMORY;
        const HRESULT hr = created->QueryInterface(riid, ppvObject);
        created->Release();
        return hr;
    }
    HRESULT LockServer(WINBOOL) override { return S_OK; }

private:
    Make make_;
    bool isContext_;
};

IUnknown* makeContext() {
    return static_cast<IWbemContext*>(Context::create());
}

IUnknown* makeLocator() {
    return static_cast<IWbemLocator*>(Locator::create());
}

} // namespace

HRESULT registerService() {
    static Factory contextFactory(&makeContext, true);
    static Factory locatorFactory(&makeLocator, false);
    static const HRESULT registered = [] {
        DWORD cookie = 0;
        HRESULT hr = CoRegisterClassObject(CLSID_WbemContext, &contextFactory, CLSCTX_INPROC_SERVER,
                                           REGCLS_MULTIPLEUSE, &cookie);
        if (hr >= 0)
            hr = CoRegisterClassObject(CLSID_WbemLocator, &locatorFactory, CLSCTX_INPROC_SERVER,
                                       REGCLS_MULTIPLEUSE, &cookie);
        return hr;
    }();
    return registered;
}

namespace testing {

void overrideRepository(Repository* repository) {
    g_override = repository;
}

void resetProcessSecurity() {
    platform::forgetProcessSecurityForTests();
}

namespace {

HRESULT plannedInitializeSecurity(PSECURITY_DESCRIPTOR descriptor, LONG count, void* services, void* reserved1,
                                  DWORD authnLevel, DWORD impLevel, void* list, DWORD capabilities,
                                  void* reserved3) {
    if (FaultPlan* plan = activePlan(); plan != nullptr && plan->initializeSecurity && *plan->initializeSecurity < 0)
        return *plan->initializeSecurity;
    return CoInitializeSecurity(descriptor, count, services, reserved1, authnLevel, impLevel, list, capabilities,
                                reserved3);
}

} // namespace

ScopedService::ScopedService(Repository& repository, FaultPlan* plan) : previousPlan_(activePlan()) {
    registerService();
    platform::comCalls().initializeSecurity = &plannedInitializeSecurity;
    overrideRepository(&repository);
    installPlan(plan);
    resetProcessSecurity();
}

ScopedService::~ScopedService() {
    platform::comCalls() = platform::ComCalls{};
    overrideRepository(nullptr);
    installPlan(previousPlan_);
    resetProcessSecurity();
}

} // namespace testing

} // namespace zv::wbem
