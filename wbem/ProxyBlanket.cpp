#include "wbem/ProxyBlanket.h"

#include "wbem/testing/FaultPlan.h"

namespace zv::wbem {

HRESULT ProxyTarget::SetBlanket(IUnknown*, DWORD authnService, DWORD authzService, OLECHAR* serverPrincipal,
                                DWORD authnLevel, DWORD impLevel, void* identity, DWORD capabilities) {
    ProxyTarget* target = this;
    testing::FaultPlan* plan = testing::activePlan();
    if (plan != nullptr && plan->proxyBlanket && *plan->proxyBlanket < 0)
        return *plan->proxyBlanket;
    if (authnLevel > 6 || impLevel > 4)
        return E_INVALIDARG;
    ProxyBlanket set;
    set.authnService = authnService;
    set.authzService = authzService;
    set.defaultPrincipal = serverPrincipal == COLE_DEFAULT_PRINCIPAL;
    set.nullPrincipal = serverPrincipal == nullptr;
    if (!set.defaultPrincipal && !set.nullPrincipal)
        set.principal = wideText(serverPrincipal);
    set.authnLevel = authnLevel;
    set.impLevel = impLevel;
    set.identity = identity != nullptr;
    set.capabilities = capabilities;
    target->blanket = set;
    if (plan != nullptr)
        plan->blankets.push_back(testing::BlanketRecord{target->kind, target->label, target->sequence, set});
    return S_OK;
}

} // namespace zv::wbem
