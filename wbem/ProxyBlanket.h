#pragma once
// The security settings that CoSetProxyBlanket leaves on a proxy of the
// service: the namespace and each enumerator.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/Wmi.h"

namespace zv::wbem {

struct ProxyBlanket {
    std::uint32_t authnService = 0;
    std::uint32_t authzService = 0;
    bool defaultPrincipal = false; // COLE_DEFAULT_PRINCIPAL was passed
    bool nullPrincipal = false;
    std::u16string principal;
    std::uint32_t authnLevel = 0;
    std::uint32_t impLevel = 0;
    bool identity = false; // an identity was passed
    std::uint32_t capabilities = 0;
};

// The blanket that CoSetProxyBlanket's arguments describe.
ProxyBlanket blanketOf(DWORD authnService, DWORD authzService, const OLECHAR* serverPrincipal, DWORD authnLevel,
                       DWORD impLevel, const void* identity, DWORD capabilities);

// A base of the objects that stand for proxies of the real service: they
// answer for client security, and keep the blanket set on them.
struct ProxyTarget : public IClientSecurity {
    HRESULT SetBlanket(IUnknown* pProxy, DWORD dwAuthnSvc, DWORD dwAuthzSvc, OLECHAR* pServerPrincName,
                       DWORD dwAuthnLevel, DWORD dwImpLevel, void* pAuthInfo, DWORD dwCapabilities) override;


    std::optional<ProxyBlanket> blanket;

protected:
    ~ProxyTarget() = default;
};

} // namespace zv::wbem
