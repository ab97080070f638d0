#pragma once
// OLE Automation values as the management service hands them out: COM
// strings (length-prefixed wide text), VARIANTs and one-dimensional safe
// arrays, with the type codes and payloads of the Windows originals. The
// names follow the Windows API so that code using them reads the same on
// every system.

#include <cstdint>
#include <string_view>
#include <utility>

namespace zv {

using HRESULT = std::int32_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using UINT = std::uint32_t;
using VARTYPE = std::uint16_t;
using VARIANT_BOOL = std::int16_t;
using OLECHAR = char16_t;
using BSTR = OLECHAR*;

inline constexpr HRESULT hresult(std::uint32_t code) { return static_cast<HRESULT>(code); }

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = hresult(0x80004001u);
inline constexpr HRESULT E_POINTER = hresult(0x80004003u);
inline constexpr HRESULT E_FAIL = hresult(0x80004005u);
inline constexpr HRESULT E_OUTOFMEMORY = hresult(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = hresult(0x80070057u);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = hresult(0x80020005u);
inline constexpr HRESULT DISP_E_BADINDEX = hresult(0x8002000Bu);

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

// The base of every interface the service hands out. Objects are counted
// and free themselves on their last Release.
class IUnknown {
public:
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};

// COM strings. A null BSTR is a valid empty string.
BSTR SysAllocString(const OLECHAR* text);
BSTR SysAllocStringLen(const OLECHAR* text, UINT length);
void SysFreeString(BSTR text);
UINT SysStringLen(BSTR text);

struct SAFEARRAY;

struct VARIANT {
    VARTYPE vt;
    union {
        std::int8_t cVal;
        std::uint8_t bVal;
        std::int16_t iVal;
        std::uint16_t uiVal;
        std::int32_t lVal;
        std::uint32_t ulVal;
        std::int32_t intVal;
        std::uint32_t uintVal;
        std::int64_t llVal;
        std::uint64_t ullVal;
        float fltVal;
        double dblVal;
        double date;
        std::int64_t cyVal;
        HRESULT scode;
        VARIANT_BOOL boolVal;
        BSTR bstrVal;
        IUnknown* punkVal;
        SAFEARRAY* parray;
    };
};

void VariantInit(VARIANT* v);
// Frees what the variant holds (text, array, interface) and empties it.
HRESULT VariantClear(VARIANT* v);
HRESULT VariantCopy(VARIANT* target, const VARIANT* source);

// One-dimensional safe arrays. Elements are stored with their element type:
// BSTR elements as owned COM strings, VT_VARIANT elements as VARIANTs.
SAFEARRAY* SafeArrayCreateVector(VARTYPE elementType, LONG lowerBound, ULONG count);
HRESULT SafeArrayDestroy(SAFEARRAY* array);
UINT SafeArrayGetDim(SAFEARRAY* array);
HRESULT SafeArrayGetVartype(SAFEARRAY* array, VARTYPE* elementType);
HRESULT SafeArrayGetLBound(SAFEARRAY* array, UINT dimension, LONG* lowerBound);
HRESULT SafeArrayGetUBound(SAFEARRAY* array, UINT dimension, LONG* upperBound);
// Copies element *index into *element; a BSTR element is handed out as a new
// copy, a VARIANT element as a copied VARIANT. DISP_E_BADINDEX outside the array.
HRESULT SafeArrayGetElement(SAFEARRAY* array, LONG* index, void* element);
// Stores a copy of *element (for BSTR arrays, element is the OLECHAR text;
// for interface arrays, the interface itself, which may be null).
HRESULT SafeArrayPutElement(SAFEARRAY* array, LONG* index, void* element);

// Owners, released on the path that acquired them.

class ComString {
public:
    ComString() = default;
    explicit ComString(std::u16string_view text);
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
    std::u16string_view view() const;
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
    void reset() {
        if (p_ != nullptr)
            std::exchange(p_, nullptr)->Release();
    }
    T* detach() { return std::exchange(p_, nullptr); }

private:
    T* p_ = nullptr;
};

} // namespace zv
