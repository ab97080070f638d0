#pragma once
// The operations the capture uses of the management service, with the
// arguments, status codes and interfaces of COM and WMI. On Windows these
// reach the operating system's service; on Linux the embedded service.

#include <cstdint>

#include "platform/Ole.h"

namespace zv {

using CIMTYPE = std::int32_t;

struct GUID {
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::uint8_t Data4[8];
};
using CLSID = GUID;
using IID = GUID;

constexpr bool operator==(const GUID& a, const GUID& b) {
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3)
        return false;
    for (int i = 0; i < 8; ++i)
        if (a.Data4[i] != b.Data4[i])
            return false;
    return true;
}

inline constexpr CLSID CLSID_WbemContext{0x674B6698, 0xEE92, 0x11D0, {0xAD, 0x71, 0x00, 0xC0, 0x4F, 0xD8, 0xFD, 0xFF}};
inline constexpr IID IID_IWbemContext{0x44ACA674, 0xE8FC, 0x11D0, {0xA0, 0x7C, 0x00, 0xC0, 0x4F, 0xB6, 0x88, 0x20}};
inline constexpr CLSID CLSID_WbemLocator{0x4590F811, 0x1D3A, 0x11D0, {0x89, 0x1F, 0x00, 0xAA, 0x00, 0x4B, 0x2E, 0x24}};
inline constexpr IID IID_IWbemLocator{0xDC12A687, 0x737F, 0x11CF, {0x88, 0x4D, 0x00, 0xAA, 0x00, 0x4B, 0x2E, 0x24}};

inline constexpr std::uint32_t CLSCTX_INPROC_SERVER = 0x1;

inline constexpr std::uint32_t RPC_C_AUTHN_DEFAULT = 0xFFFFFFFFu;
inline constexpr std::uint32_t RPC_C_AUTHN_GSS_KERBEROS = 16;
inline constexpr std::uint32_t RPC_C_AUTHZ_NONE = 0;
inline constexpr std::uint32_t RPC_C_AUTHN_LEVEL_PKT = 4;
inline constexpr std::uint32_t RPC_C_IMP_LEVEL_IMPERSONATE = 3;
inline constexpr std::uint32_t EOAC_NONE = 0;
// The marker that asks for the default principal; never dereferenced.
inline OLECHAR* const COLE_DEFAULT_PRINCIPAL = reinterpret_cast<OLECHAR*>(static_cast<std::intptr_t>(-1));

inline constexpr HRESULT WBEM_S_NO_ERROR = 0;
inline constexpr HRESULT WBEM_S_FALSE = 1;
inline constexpr HRESULT WBEM_S_NO_MORE_DATA = 0x40005;
inline constexpr HRESULT WBEM_E_FAILED = hresult(0x80041001u);
inline constexpr HRESULT WBEM_E_NOT_FOUND = hresult(0x80041002u);
inline constexpr HRESULT WBEM_E_ACCESS_DENIED = hresult(0x80041003u);
inline constexpr HRESULT WBEM_E_PROVIDER_FAILURE = hresult(0x80041004u);
inline constexpr HRESULT WBEM_E_OUT_OF_MEMORY = hresult(0x80041006u);
inline constexpr HRESULT WBEM_E_INVALID_PARAMETER = hresult(0x80041008u);
inline constexpr HRESULT WBEM_E_INVALID_NAMESPACE = hresult(0x8004100Eu);
inline constexpr HRESULT WBEM_E_INVALID_CLASS = hresult(0x80041010u);
inline constexpr HRESULT WBEM_E_TRANSPORT_FAILURE = hresult(0x80041015u);
inline constexpr HRESULT WBEM_E_INVALID_QUERY = hresult(0x80041017u);
inline constexpr HRESULT WBEM_E_INVALID_QUERY_TYPE = hresult(0x80041018u);
inline constexpr HRESULT WBEM_E_SHUTTING_DOWN = hresult(0x80041033u);
inline constexpr HRESULT WBEM_E_LOCAL_CREDENTIALS = hresult(0x80041064u);
inline constexpr HRESULT RPC_E_SERVER_UNAVAILABLE = hresult(0x800706BAu);
inline constexpr HRESULT WBEM_E_INVALID_OPERATION = hresult(0x80041016u);
inline constexpr HRESULT WBEM_E_UNEXPECTED = hresult(0x8004101Du);
inline constexpr HRESULT E_NOINTERFACE = hresult(0x80004002u);
inline constexpr HRESULT E_ACCESSDENIED = hresult(0x80070005u);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = hresult(0x80040110u);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = hresult(0x80040154u);
inline constexpr HRESULT CO_E_NOTINITIALIZED = hresult(0x800401F0u);
inline constexpr HRESULT RPC_E_TOO_LATE = hresult(0x80010119u);

inline constexpr LONG WBEM_FLAG_RETURN_IMMEDIATELY = 0x10;
inline constexpr LONG WBEM_FLAG_FORWARD_ONLY = 0x20;
inline constexpr LONG WBEM_FLAG_CONNECT_USE_MAX_WAIT = 0x80;
// Property enumeration: which properties an object's enumeration yields.
inline constexpr LONG WBEM_FLAG_SYSTEM_ONLY = 0x30;
inline constexpr LONG WBEM_FLAG_NONSYSTEM_ONLY = 0x40;
// Where a property comes from, as its flavour tells.
inline constexpr LONG WBEM_FLAVOR_ORIGIN_LOCAL = 0;
inline constexpr LONG WBEM_FLAVOR_ORIGIN_PROPAGATED = 0x20;
inline constexpr LONG WBEM_FLAVOR_ORIGIN_SYSTEM = 0x40;
inline constexpr LONG WBEM_INFINITE = -1; // 0xFFFFFFFF

enum CIMTYPE_ENUMERATION : CIMTYPE {
    CIM_ILLEGAL = 0xFFF,
    CIM_EMPTY = 0,
    CIM_SINT8 = 16,
    CIM_UINT8 = 17,
    CIM_SINT16 = 2,
    CIM_UINT16 = 18,
    CIM_SINT32 = 3,
    CIM_UINT32 = 19,
    CIM_SINT64 = 20,
    CIM_UINT64 = 21,
    CIM_REAL32 = 4,
    CIM_REAL64 = 5,
    CIM_BOOLEAN = 11,
    CIM_STRING = 8,
    CIM_DATETIME = 101,
    CIM_REFERENCE = 102,
    CIM_CHAR16 = 103,
    CIM_OBJECT = 13,
    CIM_FLAG_ARRAY = 0x2000,
};

class IWbemContext : public IUnknown {
public:
    virtual HRESULT SetValue(const OLECHAR* name, LONG flags, VARIANT* value) = 0;

protected:
    ~IWbemContext() = default;
};

class IWbemClassObject : public IUnknown {
public:
    virtual HRESULT Get(const OLECHAR* name, LONG flags, VARIANT* value, CIMTYPE* type, LONG* flavor) = 0;
    virtual HRESULT BeginEnumeration(LONG flags) = 0;
    virtual HRESULT Next(LONG flags, BSTR* name, VARIANT* value, CIMTYPE* type, LONG* flavor) = 0;
    virtual HRESULT EndEnumeration() = 0;

protected:
    ~IWbemClassObject() = default;
};

class IEnumWbemClassObject : public IUnknown {
public:
    virtual HRESULT Reset() = 0;
    virtual HRESULT Next(LONG timeout, ULONG count, IWbemClassObject** objects, ULONG* returned) = 0;

protected:
    ~IEnumWbemClassObject() = default;
};

class IWbemServices : public IUnknown {
public:
    virtual HRESULT ExecQuery(const BSTR language, const BSTR query, LONG flags, IWbemContext* context,
                              IEnumWbemClassObject** enumerator) = 0;

protected:
    ~IWbemServices() = default;
};

class IWbemLocator : public IUnknown {
public:
    virtual HRESULT ConnectServer(const BSTR networkResource, const BSTR user, const BSTR password,
                                  const BSTR locale, LONG securityFlags, const BSTR authority,
                                  IWbemContext* context, IWbemServices** services) = 0;

protected:
    ~IWbemLocator() = default;
};

HRESULT CoInitialize(void* reserved);
HRESULT CoInitializeSecurity(void* securityDescriptor, LONG authServiceCount, void* authServices, void* reserved1,
                             std::uint32_t authnLevel, std::uint32_t impLevel, void* authList,
                             std::uint32_t capabilities, void* reserved3);
HRESULT CoCreateInstance(const CLSID& classId, IUnknown* outer, std::uint32_t context, const IID& interfaceId,
                         void** object);
HRESULT CoSetProxyBlanket(IUnknown* proxy, std::uint32_t authnService, std::uint32_t authzService,
                          OLECHAR* serverPrincipal, std::uint32_t authnLevel, std::uint32_t impLevel,
                          void* identity, std::uint32_t capabilities);

} // namespace zv
