/*
 * Gives the code under test a table of COM calls whose locator leads to a repository of the test.
 * The constructor registers the service, publishes the repository in g_served and fills the table;
 * servedCreateInstance needs that global because a plain function pointer carries no state. The
 * destructor clears it again.
 */
#include "support/ScopedService.h"

#include "support/FaultyService.h"
#include "wbem/Locator.h"
#include "wbem/Service.h"

namespace zv::test {

namespace {

wbem::Repository* g_served = nullptr;

// The system's COM decides the answer; a locator it made is then swapped
// for one over the scope's repository.
HRESULT servedCreateInstance(REFCLSID rclsid, IUnknown* outer, DWORD context, REFIID riid, LPVOID* ppv) {
    const HRESULT hr = CoCreateInstance(rclsid, outer, context, riid, ppv);
    if (hr < 0 || rclsid != CLSID_WbemLocator || g_served == nullptr)
        return hr;
    static_cast<IUnknown*>(*ppv)->Release();
    *ppv = nullptr;
    wbem::Locator* locator = wbem::Locator::create(*g_served);
    if (locator == nullptr)
        return E_OUTOFMEMORY;
    const HRESULT asked = locator->QueryInterface(riid, ppv);
    // Drops this function's own reference; the one QueryInterface put in *ppv belongs to the
    // caller.
    locator->Release();
    return asked;
}

} // namespace

HRESULT freshProcessSecurity(PSECURITY_DESCRIPTOR descriptor, LONG services, void* authentication,
                             void* reserved1, DWORD level, DWORD impersonation, void* list, DWORD capabilities,
                             void* reserved3) {
    const HRESULT hr = CoInitializeSecurity(descriptor, services, authentication, reserved1, level, impersonation,
                                            list, capabilities, reserved3);
    // A process sets its COM security once, so a later scope would meet this error; others pass
    // through unchanged.
    return hr == RPC_E_TOO_LATE ? S_OK : hr;
}

ScopedService::ScopedService(wbem::Repository& repository, FaultPlan* plan) {
    wbem::registerService(wbem::live::LiveSources{});
    g_served = &repository;
    calls_.initializeSecurity = &freshProcessSecurity;
    calls_.createInstance = &servedCreateInstance;
    // Wrapped last, so the faults sit on top of both replacements.
    if (plan != nullptr)
        calls_ = faultyComCalls(*plan, calls_);
}

ScopedService::~ScopedService() {
    g_served = nullptr;
}

} // namespace zv::test
