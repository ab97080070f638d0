#pragma once
// OLE Automation values as the management service hands them out: COM
// strings (length-prefixed wide text), VARIANTs and one-dimensional safe
// arrays. On Windows these are the system's own declarations; elsewhere the
// subset the program uses is declared here with the same names, signatures,
// codes and layouts, in the global namespace as on Windows, so that code
// using them reads the same on every system, and rebuilt in
// platform/standin/Ole.cpp.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#ifdef _WIN32
#include <windows.h>
#include <oleauto.h>
#else

using BYTE = std::uint8_t;
using CHAR = char;
using SHORT = std::int16_t;
using USHORT = std::uint16_t;
using WORD = std::uint16_t;
using INT = std::int32_t;
using UINT = std::uint32_t;
using LONG = std::int32_t; // 32 bits, as on Windows
using ULONG = std::uint32_t;
using DWORD = std::uint32_t;
using LONGLONG = std::int64_t;
using ULONGLONG = std::uint64_t;
using FLOAT = float;
using DOUBLE = double;
using DATE = double;
using HRESULT = std::int32_t;
using SCODE = std::int32_t;
using VARTYPE = std::uint16_t;
using VARIANT_BOOL = std::int16_t;
using WCHAR = char16_t;
using OLECHAR = WCHAR;
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;
using LPCWSTR = const WCHAR*;
using BSTR = OLECHAR*;
using LPVOID = void*;

struct GUID {
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::uint8_t Data4[8];
};
using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

constexpr bool operator==(const GUID& a, const GUID& b) {
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3)
        return false;
    for (int i = 0; i < 8; ++i)
        if (a.Data4[i] != b.Data4[i])
            return false;
    return true;
}

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
inline constexpr HRESULT E_ACCESSDENIED = static_cast<HRESULT>(0x80070005u);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = static_cast<HRESULT>(0x80020005u);
inline constexpr HRESULT DISP_E_BADINDEX = static_cast<HRESULT>(0x8002000Bu);

inline constexpr VARIANT_BOOL VARIANT_TRUE = -1;
inline constexpr VARIANT_BOOL VARIANT_FALSE = 0;

enum VARENUM : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_CY = 6,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_DECIMAL = 14,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_INT = 22,
    VT_UINT = 23,
    VT_ARRAY = 0x2000,
};

inline constexpr IID IID_IUnknown{0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// The base of every interface. Objects are counted and free themselves on
// their last Release.
class IUnknown {
public:
    virtual HRESULT QueryInterface(REFIID riid, void** ppvObject) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};

// COM strings. A null BSTR is a valid empty string.
BSTR SysAllocString(const OLECHAR* psz);
BSTR SysAllocStringLen(const OLECHAR* strIn, UINT ui);
void SysFreeString(BSTR bstrString);
UINT SysStringLen(BSTR pbstr);

struct SAFEARRAY;

// The layout of the system's VARIANT: the type, three reserved words, and a
// payload of two pointers' room.
struct VARIANT {
    VARTYPE vt;
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union {
        LONGLONG llVal;
        LONG lVal;
        BYTE bVal;
        SHORT iVal;
        FLOAT fltVal;
        DOUBLE dblVal;
        VARIANT_BOOL boolVal;
        SCODE scode;
        LONGLONG cyVal;
        DATE date;
        BSTR bstrVal;
        IUnknown* punkVal;
        SAFEARRAY* parray;
        CHAR cVal;
        USHORT uiVal;
        ULONG ulVal;
        ULONGLONG ullVal;
        INT intVal;
        UINT uintVal;
        void* brecord[2];
    };
};
static_assert(sizeof(VARIANT) == 8 + 2 * sizeof(void*));

void VariantInit(VARIANT* pvarg);
// Frees what the variant holds (text, array, interface) and empties it.
HRESULT VariantClear(VARIANT* pvarg);
HRESULT VariantCopy(VARIANT* pvargDest, const VARIANT* pvargSrc);

// One-dimensional safe arrays. Elements are stored with their element type:
// BSTR elements as owned COM strings, VT_VARIANT elements as VARIANTs.
SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements);
HRESULT SafeArrayDestroy(SAFEARRAY* psa);
UINT SafeArrayGetDim(SAFEARRAY* psa);
HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt);
HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound);
HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound);
// Copies element *rgIndices into *pv; a BSTR element is handed out as a new
// copy, a VARIANT element as a copied VARIANT. DISP_E_BADINDEX outside the array.
HRESULT SafeArrayGetElement(SAFEARRAY* psa, LONG* rgIndices, void* pv);
// Stores a copy of *pv (for BSTR arrays, pv is the OLECHAR text; for
// interface arrays, the interface itself, which may be null).
HRESULT SafeArrayPutElement(SAFEARRAY* psa, LONG* rgIndices, void* pv);
// The elements in place, as stored: whoever writes a BSTR slot hands the
// string to the array.
HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** ppvData);
HRESULT SafeArrayUnaccessData(SAFEARRAY* psa);

#endif

namespace zv {

// A status code written as its hexadecimal number.
inline constexpr HRESULT hresult(std::uint32_t code) { return static_cast<HRESULT>(code); }

// Where COM text meets the program's own: OLECHAR is wchar_t on Windows and
// char16_t elsewhere, both UTF-16 units.
static_assert(sizeof(OLECHAR) == sizeof(char16_t));

inline const OLECHAR* oleText(const char16_t* text) {
#ifdef _WIN32
    return reinterpret_cast<const OLECHAR*>(text);
#else
    return text;
#endif
}

inline const char16_t* wideText(const OLECHAR* text) {
#ifdef _WIN32
    return reinterpret_cast<const char16_t*>(text);
#else
    return text;
#endif
}

// Up to the first zero character; a null text is the empty one.
inline std::u16string_view oleView(const OLECHAR* text) {
    return text == nullptr ? std::u16string_view() : std::u16string_view(wideText(text));
}

// The whole COM string, zero characters inside included.
inline std::u16string_view bstrView(BSTR text) {
    return text == nullptr ? std::u16string_view() : std::u16string_view(wideText(text), SysStringLen(text));
}

inline BSTR allocBstr(std::u16string_view text) {
    return SysAllocStringLen(oleText(text.data()), static_cast<UINT>(text.size()));
}

// Owners, released on the path that acquired them.

class ComString {
public:
    ComString() = default;
    explicit ComString(std::u16string_view text) : text_(allocBstr(text)) {}
    ~ComString() { SysFreeString(text_); }
    ComString(ComString&& other) noexcept : text_(std::exchange(other.text_, nullptr)) {}
    ComString& operator=(ComString&& other) noexcept {
        reset(std::exchange(other.text_, nullptr));
        return *this;
    }
    ComString(const ComString&) = delete;
    ComString& operator=(const ComString&) = delete;

    BSTR get() const { return text_; }
    // Frees the held text and gives the slot for an out parameter.
    BSTR* out() {
        reset();
        return &text_;
    }
    void reset(BSTR text = nullptr) {
        SysFreeString(text_);
        text_ = text;
    }
    BSTR detach() { return std::exchange(text_, nullptr); }
    std::u16string_view view() const { return bstrView(text_); }
    explicit operator bool() const { return text_ != nullptr; }

private:
    BSTR text_ = nullptr;
};

class Variant {
public:
    Variant() { VariantInit(&value_); }
    ~Variant() { VariantClear(&value_); }
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;

    VARIANT* get() { return &value_; }
    const VARIANT* get() const { return &value_; }
    const VARIANT& operator*() const { return value_; }
    VARIANT* operator->() { return &value_; }
    const VARIANT* operator->() const { return &value_; }
    // Clears the held value and gives the slot for an out parameter.
    VARIANT* out() {
        VariantClear(&value_);
        return &value_;
    }
    void clear() { VariantClear(&value_); }

private:
    VARIANT value_;
};

template <class T>
class ComPtr {
public:
    ComPtr() = default;
    explicit ComPtr(T* p) : p_(p) {}
    ~ComPtr() { reset(); }
    ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    ComPtr& operator=(ComPtr&& other) noexcept {
        if (this != &other) {
            reset();
            p_ = std::exchange(other.p_, nullptr);
        }
        return *this;
    }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;

    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    // Releases the held interface and gives the slot for an out parameter.
    T** out() {
        reset();
        return &p_;
    }
    // The slot as COM's creation calls take it.
    void** outVoid() { return reinterpret_cast<void**>(out()); }
    void reset() {
        if (p_ != nullptr)
            std::exchange(p_, nullptr)->Release();
    }
    T* detach() { return std::exchange(p_, nullptr); }

private:
    T* p_ = nullptr;
};

} // namespace zv
