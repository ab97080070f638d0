// COM on Linux: the operations reach the embedded management service.

#include "platform/Wmi.h"
#include "wbem/ProxyBlanket.h"
#include "wbem/Service.h"

namespace zv {

// This and the three functions below keep no state and add no checks: the HRESULT of the embedded
// service comes back unchanged, so rules on call order and arguments are enforced there.
HRESULT CoInitialize(void* reserved) {
    return wbem::initializeCom(reserved);
}

HRESULT CoInitializeSecurity(void* securityDescriptor, LONG authServiceCount, void* authServices, void* reserved1,
                             std::uint32_t authnLevel, std::uint32_t impLevel, void* authList,
                             std::uint32_t capabilities, void* reserved3) {
    // Several neighbouring arguments share a type, so a swapped pair would still compile; keep the
    // order the same on both sides.
    return wbem::initializeSecurity(securityDescriptor, authServiceCount, authServices, reserved1, authnLevel,
                                    impLevel, authList, capabilities, reserved3);
}

HRESULT CoCreateInstance(const CLSID& classId, IUnknown* outer, std::uint32_t context, const IID& interfaceId,
                         void** object) {
    // The object comes back through `object`, and the caller owns the reference it holds.
    return wbem::createInstance(classId, outer, context, interfaceId, object);
}

HRESULT CoSetProxyBlanket(IUnknown* proxy, std::uint32_t authnService, std::uint32_t authzService,
                          OLECHAR* serverPrincipal, std::uint32_t authnLevel, std::uint32_t impLevel, void* identity,
                          std::uint32_t capabilities) {
    // `identity` is an untyped pointer and is handed on without being looked at.
    return wbem::setProxyBlanket(proxy, authnService, authzService, serverPrincipal, authnLevel, impLevel, identity,
                                 capabilities);
}

} // namespace zv
