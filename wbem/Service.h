#pragma once
// The embedded service as the COM entry points reach it.

#include <cstdint>

#include "platform/Wmi.h"
#include "wbem/Repository.h"

namespace zv::wbem {

// The classes of this machine, built on first use.
Repository& defaultRepository();

// The repository that new connections serve: the default one unless a test
// put another in its place.
Repository& activeRepository();

HRESULT initializeCom(void* reserved);
HRESULT initializeSecurity(void* securityDescriptor, LONG authServiceCount, void* authServices, void* reserved1,
                           std::uint32_t authnLevel, std::uint32_t impLevel, void* authList,
                           std::uint32_t capabilities, void* reserved3);
HRESULT createInstance(const CLSID& classId, IUnknown* outer, std::uint32_t context, const IID& interfaceId,
                       void** object);

} // namespace zv::wbem
