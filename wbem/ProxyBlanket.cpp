/*
 * Records the security settings a client puts on a proxy. SetBlanket checks the two levels, and
 * blanketOf packs the arguments into the value that replaces the earlier blanket.
 */
#include "wbem/ProxyBlanket.h"

namespace zv::wbem {

ProxyBlanket blanketOf(DWORD authnService, DWORD authzService, const OLECHAR* serverPrincipal, DWORD authnLevel,
                       DWORD impLevel, const void* identity, DWORD capabilities) {
    ProxyBlanket set;
    set.authnService = authnService;
    set.authzService = authzService;
    // Compared as a pointer, because the constant is a marker and not text that could be read.
    set.defaultPrincipal = serverPrincipal == COLE_DEFAULT_PRINCIPAL;
    set.nullPrincipal = serverPrincipal == nullptr;
    if (!set.defaultPrincipal && !set.nullPrincipal)
        set.principal = oleView(serverPrincipal);
    set.authnLevel = authnLevel;
    set.impLevel = impLevel;
    set.identity = identity != nullptr;
    set.capabilities = capabilities;
    return set;
}

HRESULT ProxyTarget::SetBlanket(IUnknown*, DWORD authnService, DWORD authzService, OLECHAR* serverPrincipal,
                                DWORD authnLevel, DWORD impLevel, void* identity, DWORD capabilities) {
    // Returning before the assignment keeps the earlier blanket when a level is out of range.
    if (authnLevel > 6 || impLevel > 4)
        return E_INVALIDARG;
    blanket = blanketOf(authnService, authzService, serverPrincipal, authnLevel, impLevel, identity, capabilities);
    return S_OK;
}

} // namespace zv::wbem
