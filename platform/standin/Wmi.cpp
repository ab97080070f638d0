// COM where the system has none: apartments per thread, security once per
// process, and the class objects that servers registered, found by class
// id as the system's COM finds its registered servers.

#include <atomic>
#include <mutex>
#include <vector>

#include "platform/Wmi.h"

namespace {

// Registrations last as long as the process, as the embedded service does.
struct Registration {
    CLSID classId;
    DWORD context;
    IClassFactory* factory;
};

std::mutex g_registrationLock;
std::vector<Registration> g_registrations;
DWORD g_lastCookie = 0;
std::atomic<bool> g_securitySet{false};
thread_local int t_comInitialized = 0;

// The factory of a registered class, with a reference for the caller.
IClassFactory* findFactory(REFCLSID classId, DWORD context) {
    const std::lock_guard<std::mutex> hold(g_registrationLock);
    for (const Registration& r : g_registrations)
        if (r.classId == classId && (r.context & context) != 0) {
            r.factory->AddRef();
            return r.factory;
        }
    return nullptr;
}

} // namespace

HRESULT CoInitialize(LPVOID pvReserved) {
    if (pvReserved != nullptr)
        return E_INVALIDARG;
    return t_comInitialized++ == 0 ? S_OK : S_FALSE;
}

HRESULT CoInitializeSecurity(PSECURITY_DESCRIPTOR, LONG cAuthSvc, void* asAuthSvc, void* pReserved1,
                             DWORD dwAuthnLevel, DWORD dwImpLevel, void*, DWORD, void* pReserved3) {
    if (t_comInitialized == 0)
        return CO_E_NOTINITIALIZED;
    if (pReserved1 != nullptr || pReserved3 != nullptr || cAuthSvc < -1 || (cAuthSvc > 0 && asAuthSvc == nullptr) ||
        dwAuthnLevel > 6 || dwImpLevel > 4)
        return E_INVALIDARG;
    if (g_securitySet.exchange(true))
        return RPC_E_TOO_LATE;
    return S_OK;
}

HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid, LPVOID* ppv) {
    if (ppv == nullptr)
        return E_POINTER;
    *ppv = nullptr;
    if (t_comInitialized == 0)
        return CO_E_NOTINITIALIZED;
    IClassFactory* factory = findFactory(rclsid, dwClsContext);
    if (factory == nullptr)
        return REGDB_E_CLASSNOTREG;
    const HRESULT hr = factory->CreateInstance(pUnkOuter, riid, ppv);
    factory->Release();
    return hr;
}

HRESULT CoSetProxyBlanket(IUnknown* pProxy, DWORD dwAuthnSvc, DWORD dwAuthzSvc, OLECHAR* pServerPrincName,
                          DWORD dwAuthnLevel, DWORD dwImpLevel, RPC_AUTH_IDENTITY_HANDLE pAuthInfo,
                          DWORD dwCapabilities) {
    if (pProxy == nullptr)
        return E_INVALIDARG;
    // Only proxies answer for client security; objects that live in the
    // caller's process do not.
    void* found = nullptr;
    HRESULT hr = pProxy->QueryInterface(IID_IClientSecurity, &found);
    if (hr < 0)
        return hr;
    auto* security = static_cast<IClientSecurity*>(found);
    hr = security->SetBlanket(pProxy, dwAuthnSvc, dwAuthzSvc, pServerPrincName, dwAuthnLevel, dwImpLevel, pAuthInfo,
                              dwCapabilities);
    security->Release();
    return hr;
}

HRESULT CoRegisterClassObject(REFCLSID rclsid, IUnknown* pUnk, DWORD dwClsContext, DWORD, DWORD* lpdwRegister) {
    if (pUnk == nullptr || lpdwRegister == nullptr)
        return E_INVALIDARG;
    void* found = nullptr;
    const HRESULT hr = pUnk->QueryInterface(IID_IClassFactory, &found);
    if (hr < 0)
        return hr;
    const std::lock_guard<std::mutex> hold(g_registrationLock);
    *lpdwRegister = ++g_lastCookie;
    g_registrations.push_back(Registration{rclsid, dwClsContext, static_cast<IClassFactory*>(found)});
    return S_OK;
}
