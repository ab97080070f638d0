#include "wbem/ProxyBlanket.h"

#include "wbem/testing/FaultPlan.h"

namespace zv::wbem {

HRESULT setProxyBlanket(IUnknown* proxy, std::uint32_t authnService, std::uint32_t authzService,
                        OLECHAR* serverPrincipal, std::uint32_t authnLevel, std::uint32_t impLevel, void* identity,
                        std::uint32_t capabilities) {
    if (proxy == nullptr)
        return E_INVALIDARG;
    // Only the namespace and the enumerators stand for proxies; the other
    // objects live in the caller's process.
    auto* target = dynamic_cast<ProxyTarget*>(proxy);
    if (target == nullptr)
        return E_NOINTERFACE;
    testing::FaultPlan* plan = testing::activePlan();
    if (plan != nullptr && plan->proxyBlanket && *plan->proxyBlanket < 0)
        return *plan->proxyBlanket;
    if (authnLevel > 6 || impLevel > 4)
        return E_INVALIDARG;
    ProxyBlanket blanket;
    blanket.authnService = authnService;
    blanket.authzService = authzService;
    blanket.defaultPrincipal = serverPrincipal == COLE_DEFAULT_PRINCIPAL;
    blanket.nullPrincipal = serverPrincipal == nullptr;
    if (!blanket.defaultPrincipal && !blanket.nullPrincipal)
        blanket.principal = serverPrincipal;
    blanket.authnLevel = authnLevel;
    blanket.impLevel = impLevel;
    blanket.identity = identity != nullptr;
    blanket.capabilities = capabilities;
    target->blanket = blanket;
    if (plan != nullptr)
        plan->blankets.push_back(testing::BlanketRecord{target->kind, target->label, target->sequence, blanket});
    return S_OK;
}

} // namespace zv::wbem
