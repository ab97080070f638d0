/*
 * Off Windows, a query runs through these interfaces in a chain: CoInitialize,
 * CoInitializeSecurity, then CoCreateInstance for a locator, whose ConnectServer gives the
 * services object. Its ExecQuery gives an enumerator, and the enumerator's Next hands out class
 * objects whose properties are read by name or one after another. Each step returns an HRESULT and
 * passes its result through an out pointer that the caller must release. The interfaces hold just
 * a subset of the system's methods, so their virtual tables do not have the system's layout.
 */
#pragma once
// The operations the capture uses of COM and the management service. On
// Windows these are the system's own declarations and reach its service;
// elsewhere the subset the program uses is declared here with the same
// names, signatures and codes, and reaches whatever service registered
// itself with the COM stand-in (platform/standin/Wmi.cpp).

#include <cstdint>

#include "platform/Ole.h"

#ifdef _WIN32
#include <wbemidl.h>
#else

using CIMTYPE = LONG;
using PSECURITY_DESCRIPTOR = void*;
using RPC_AUTH_IDENTITY_HANDLE = void*;
using WINBOOL = INT;

// Classes and interfaces are found by comparing these values, so every digit counts: the locator
// and class object interfaces differ only in the last digit of the first field.
inline constexpr CLSID CLSID_WbemContext{0x674B6698, 0xEE92, 0x11D0, {0xAD, 0x71, 0x00, 0xC0, 0x4F, 0xD8, 0xFD, 0xFF}};
inline constexpr IID IID_IWbemContext{0x44ACA674, 0xE8FC, 0x11D0, {0xA0, 0x7C, 0x00, 0xC0, 0x4F, 0xB6, 0x88, 0x20}};
inline constexpr CLSID CLSID_WbemLocator{0x4590F811, 0x1D3A, 0x11D0, {0x89, 0x1F, 0x00, 0xAA, 0x00, 0x4B, 0x2E, 0x24}};
inline constexpr IID IID_IWbemLocator{0xDC12A687, 0x737F, 0x11CF, {0x88, 0x4D, 0x00, 0xAA, 0x00, 0x4B, 0x2E, 0x24}};
inline constexpr IID IID_IWbemServices{0x9556DC99, 0x828C, 0x11CF, {0xA3, 0x7E, 0x00, 0xAA, 0x00, 0x32, 0x40, 0xC7}};
inline constexpr IID IID_IEnumWbemClassObject{0x027947E1, 0xD731, 0x11CE, {0xA3, 0x57, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}};
inline constexpr IID IID_IWbemClassObject{0xDC12A681, 0x737F, 0x11CF, {0x88, 0x4D, 0x00, 0xAA, 0x00, 0x4B, 0x2E, 0x24}};
// The interfaces of COM itself share one tail and differ in the first field, here 0x13D and 1.
inline constexpr IID IID_IClientSecurity{0x0000013D, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IClassFactory{0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

inline constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
inline constexpr DWORD REGCLS_MULTIPLEUSE = 1;

// All bits set leaves the choice of authentication service to COM; it is not a level or a mask.
inline constexpr DWORD RPC_C_AUTHN_DEFAULT = 0xFFFFFFFFu;
inline constexpr DWORD RPC_C_AUTHN_GSS_KERBEROS = 16;
inline constexpr DWORD RPC_C_AUTHZ_NONE = 0;
inline constexpr DWORD RPC_C_AUTHN_LEVEL_PKT = 4;
inline constexpr DWORD RPC_C_IMP_LEVEL_IMPERSONATE = 3;
inline constexpr DWORD EOAC_NONE = 0;
// The marker that asks for the default principal; never dereferenced.
inline OLECHAR* const COLE_DEFAULT_PRINCIPAL = reinterpret_cast<OLECHAR*>(static_cast<std::intptr_t>(-1));

inline constexpr HRESULT WBEM_S_NO_ERROR = 0;
// A success code that still carries news: an enumerator's Next gives it when fewer objects came
// than were asked for. A test for failure alone misses the end of the results.
inline constexpr HRESULT WBEM_S_FALSE = 1;
// Also a success code: it ends the enumeration of an object's properties.
inline constexpr HRESULT WBEM_S_NO_MORE_DATA = 0x40005;
// The top bit marks a failure, so the cast yields a negative HRESULT. In 0x80041002 the facility
// is 4 and the code 0x1002.
inline constexpr HRESULT WBEM_E_FAILED = static_cast<HRESULT>(0x80041001u);
inline constexpr HRESULT WBEM_E_NOT_FOUND = static_cast<HRESULT>(0x80041002u);
inline constexpr HRESULT WBEM_E_ACCESS_DENIED = static_cast<HRESULT>(0x80041003u);
inline constexpr HRESULT WBEM_E_PROVIDER_FAILURE = static_cast<HRESULT>(0x80041004u);
inline constexpr HRESULT WBEM_E_OUT_OF_MEMORY = static_cast<HRESULT>(0x80041006u);
inline constexpr HRESULT WBEM_E_INVALID_PARAMETER = static_cast<HRESULT>(0x80041008u);
inline constexpr HRESULT WBEM_E_INVALID_NAMESPACE = static_cast<HRESULT>(0x8004100Eu);
inline constexpr HRESULT WBEM_E_INVALID_CLASS = static_cast<HRESULT>(0x80041010u);
inline constexpr HRESULT WBEM_E_TRANSPORT_FAILURE = static_cast<HRESULT>(0x80041015u);
inline constexpr HRESULT WBEM_E_INVALID_OPERATION = static_cast<HRESULT>(0x80041016u);
inline constexpr HRESULT WBEM_E_INVALID_QUERY = static_cast<HRESULT>(0x80041017u);
inline constexpr HRESULT WBEM_E_INVALID_QUERY_TYPE = static_cast<HRESULT>(0x80041018u);
inline constexpr HRESULT WBEM_E_UNEXPECTED = static_cast<HRESULT>(0x8004101Du);
inline constexpr HRESULT WBEM_E_SHUTTING_DOWN = static_cast<HRESULT>(0x80041033u);
inline constexpr HRESULT WBEM_E_LOCAL_CREDENTIALS = static_cast<HRESULT>(0x80041064u);
// Facility 7 wraps a plain system error: 0x6BA is 1722, the RPC server being unavailable.
inline constexpr HRESULT RPC_E_SERVER_UNAVAILABLE = static_cast<HRESULT>(0x800706BAu);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);
inline constexpr HRESULT CO_E_NOTINITIALIZED = static_cast<HRESULT>(0x800401F0u);
// Process-wide security can be set only once; a later CoInitializeSecurity gets this code.
inline constexpr HRESULT RPC_E_TOO_LATE = static_cast<HRESULT>(0x80010119u);

enum tag_WBEM_GENERIC_FLAG_TYPE : LONG {
    // The call returns before the query has finished, so a failure of the query may first show in
    // the enumerator's Next.
    WBEM_FLAG_RETURN_IMMEDIATELY = 0x10,
    // Objects are released as they are passed, which saves memory but rules out Reset.
    WBEM_FLAG_FORWARD_ONLY = 0x20,
};
enum tag_WBEM_CONNECT_OPTIONS : LONG {
    // Bounds the wait of ConnectServer, which could otherwise hang on a machine that does not
    // answer.
    WBEM_FLAG_CONNECT_USE_MAX_WAIT = 0x80,
};
// Property enumeration: which properties an object's enumeration yields.
enum tag_WBEM_CONDITION_FLAG_TYPE : LONG {
    // This is two bits, 0x10 and 0x20, so it has to be compared as a whole. The same bits mean
    // other things to ExecQuery.
    WBEM_FLAG_SYSTEM_ONLY = 0x30,
    WBEM_FLAG_NONSYSTEM_ONLY = 0x40,
};
// Where a property comes from, as its flavour tells.
enum tag_WBEM_FLAVOR_TYPE : LONG {
    // Local origin is the absence of the other two bits and cannot be tested with a bitwise and
    // against itself.
    WBEM_FLAVOR_ORIGIN_LOCAL = 0,
    WBEM_FLAVOR_ORIGIN_PROPAGATED = 0x20,
    WBEM_FLAVOR_ORIGIN_SYSTEM = 0x40,
};
// 0xFFFFFFFF, as the signed timeout of Next takes it.
enum tag_WBEM_TIMEOUT_TYPE : LONG {
    WBEM_NO_WAIT = 0,
    WBEM_INFINITE = -1,
};

// Many values equal the VARIANT type of the same data, such as 3 for a 32-bit integer and 8 for a
// string. Others have no such twin: 64-bit integers arrive in the VARIANT as strings, so the CIM
// type is needed to tell them from text.
enum tag_CIMTYPE_ENUMERATION : CIMTYPE {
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
    // Combined with the element type: an array of strings is 0x2000 | 8 = 0x2008. Mask it off
    // before comparing the element type.
    CIM_FLAG_ARRAY = 0x2000,
};

class IWbemContext : public IUnknown {
public:
    // Named values set here travel with a call through its pCtx argument.
    virtual HRESULT SetValue(LPCWSTR wszName, LONG lFlags, VARIANT* pValue) = 0;

protected:
    // Protected and not virtual, here and in the interfaces below: nobody can delete through the
    // interface, and an object's life ends through Release.
    ~IWbemContext() = default;
};

class IWbemClassObject : public IUnknown {
public:
    virtual HRESULT Get(LPCWSTR wszName, LONG lFlags, VARIANT* pVal, CIMTYPE* pType, LONG* plFlavor) = 0;
    // Starts the walk over the properties; Next then steps until WBEM_S_NO_MORE_DATA, and
    // EndEnumeration closes it.
    virtual HRESULT BeginEnumeration(LONG lEnumFlags) = 0;
    // The name and the value belong to the caller, who frees the string and clears the VARIANT
    // after each step.
    virtual HRESULT Next(LONG lFlags, BSTR* strName, VARIANT* pVal, CIMTYPE* pType, LONG* plFlavor) = 0;
    virtual HRESULT EndEnumeration() = 0;

protected:
    ~IWbemClassObject() = default;
};

class IEnumWbemClassObject : public IUnknown {
public:
    virtual HRESULT Reset() = 0;
    // Waits up to lTimeout milliseconds for uCount objects. puReturned tells how many entries of
    // apObjects are filled, and each of those must be released.
    virtual HRESULT Next(LONG lTimeout, ULONG uCount, IWbemClassObject** apObjects, ULONG* puReturned) = 0;

protected:
    ~IEnumWbemClassObject() = default;
};

class IWbemServices : public IUnknown {
public:
    virtual HRESULT ExecQuery(const BSTR strQueryLanguage, const BSTR strQuery, LONG lFlags, IWbemContext* pCtx,
                              IEnumWbemClassObject** ppEnum) = 0;

protected:
    ~IWbemServices() = default;
};

class IWbemLocator : public IUnknown {
public:
    // Null user and password mean the identity of the caller.
    virtual HRESULT ConnectServer(const BSTR strNetworkResource, const BSTR strUser, const BSTR strPassword,
                                  const BSTR strLocale, LONG lSecurityFlags, const BSTR strAuthority,
                                  IWbemContext* pCtx, IWbemServices** ppNamespace) = 0;

protected:
    ~IWbemLocator() = default;
};

// What a proxy answers for IID_IClientSecurity; CoSetProxyBlanket calls it.
class IClientSecurity : public IUnknown {
public:
    // The arguments are those of CoSetProxyBlanket, so that call can pass them on one for one.
    virtual HRESULT SetBlanket(IUnknown* pProxy, DWORD dwAuthnSvc, DWORD dwAuthzSvc, OLECHAR* pServerPrincName,
                               DWORD dwAuthnLevel, DWORD dwImpLevel, void* pAuthInfo, DWORD dwCapabilities) = 0;

protected:
    ~IClientSecurity() = default;
};

// How a server makes its objects; registered with CoRegisterClassObject.
class IClassFactory : public IUnknown {
public:
    // A non-null pUnkOuter asks for aggregation; a class that does not support it answers
    // CLASS_E_NOAGGREGATION.
    virtual HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) = 0;
    virtual HRESULT LockServer(WINBOOL fLock) = 0;

protected:
    ~IClassFactory() = default;
};

// Comes first on a thread; creating objects without it gives CO_E_NOTINITIALIZED.
HRESULT CoInitialize(LPVOID pvReserved);
HRESULT CoInitializeSecurity(PSECURITY_DESCRIPTOR pSecDesc, LONG cAuthSvc, void* asAuthSvc, void* pReserved1,
                             DWORD dwAuthnLevel, DWORD dwImpLevel, void* pAuthList, DWORD dwCapabilities,
                             void* pReserved3);
HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid, LPVOID* ppv);
// The settings apply to this one proxy, so the enumerator got from a services proxy needs its own
// call.
HRESULT CoSetProxyBlanket(IUnknown* pProxy, DWORD dwAuthnSvc, DWORD dwAuthzSvc, OLECHAR* pServerPrincName,
                          DWORD dwAuthnLevel, DWORD dwImpLevel, RPC_AUTH_IDENTITY_HANDLE pAuthInfo,
                          DWORD dwCapabilities);
// lpdwRegister receives the token that identifies this registration.
HRESULT CoRegisterClassObject(REFCLSID rclsid, IUnknown* pUnk, DWORD dwClsContext, DWORD flags,
                              DWORD* lpdwRegister);

#endif
