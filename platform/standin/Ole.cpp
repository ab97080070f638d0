// OLE Automation values where the system has none: the layouts and
// ownership rules of the Windows originals.

#include "platform/Ole.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

// A COM string is stored behind a 32-bit prefix holding its length in bytes,
// and always ends in a zero character.
namespace {

#if defined(__SANITIZE_ADDRESS__)
#define ZV_STRING_CACHE 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZV_STRING_CACHE 0
#endif
#endif
#ifndef ZV_STRING_CACHE
#define ZV_STRING_CACHE 1
#endif

// Blocks are sized in steps, so that a freed one serves any string of its
// step. The service hands out and takes back dozens of short strings per
// instance; like the system's own string cache, the blocks of freed strings
// are kept for the next ones. Not under AddressSanitizer, which must see
// every use after a free.
constexpr std::size_t kStep = 32;
// Sixteen steps of 32 bytes cover blocks up to 512 bytes, a string of 253 characters; longer ones
// go straight to malloc and free.
constexpr std::size_t kSteps = 16;
constexpr std::size_t kKeptPerStep = 32;

// Prefix, characters and the closing zero: 5 characters take 4 + 6 * 2 = 16 bytes.
std::size_t blockBytes(std::size_t length) {
    return sizeof(std::uint32_t) + (length + 1) * sizeof(OLECHAR);
}

// Rounds up and counts from zero: 32 bytes give step 0, 33 give step 1. bytes must not be 0, or
// the subtraction wraps; blockBytes gives at least 6.
std::size_t stepOf(std::size_t bytes) {
    return (bytes + kStep - 1) / kStep - 1;
}

#if ZV_STRING_CACHE
// One stack of free blocks per step. Each thread has its own cache, so no lock is needed, and a
// string joins the cache of the thread that frees it. What is left goes back to the heap when the
// thread ends.
struct StringCache {
    void* blocks[kSteps][kKeptPerStep] = {};
    std::size_t counts[kSteps] = {};
    ~StringCache() {
        for (std::size_t step = 0; step < kSteps; ++step)
            for (std::size_t i = 0; i < counts[step]; ++i)
                std::free(blocks[step][i]);
    }
};

thread_local StringCache t_cache;
#endif

void* takeBlock(std::size_t bytes) {
    const std::size_t step = stepOf(bytes);
    if (step >= kSteps)
        return std::malloc(bytes);
#if ZV_STRING_CACHE
    if (t_cache.counts[step] > 0)
        return t_cache.blocks[step][--t_cache.counts[step]];
#endif
    // The whole step is allocated, not just bytes, because the block may later be reused for the
    // longest string of its step.
    return std::malloc((step + 1) * kStep);
}

// bytes must fall in the same step as when the block was taken; a higher one would hand a short
// block to a longer string. Once a step holds 32 blocks, further ones are freed.
void giveBlock(void* block, std::size_t bytes) {
#if ZV_STRING_CACHE
    const std::size_t step = stepOf(bytes);
    if (step < kSteps && t_cache.counts[step] < kKeptPerStep) {
        t_cache.blocks[step][t_cache.counts[step]++] = block;
        return;
    }
#else
    (void)bytes;
#endif
    std::free(block);
}

} // namespace

// Returns a string to be freed with SysFreeString, or null when memory runs out. Zeros inside text
// are kept, as the length comes from the caller; a null text gives zeroed characters to fill in.
BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
    const std::size_t bytes = blockBytes(length);
    auto* block = static_cast<unsigned char*>(takeBlock(bytes));
    if (block == nullptr)
        return nullptr;
    // The prefix leaves out the closing zero: 5 characters are stored as 10.
    const std::uint32_t byteLength = length * static_cast<std::uint32_t>(sizeof(OLECHAR));
    std::memcpy(block, &byteLength, sizeof byteLength);
    auto* chars = reinterpret_cast<BSTR>(block + sizeof(std::uint32_t));
    if (text != nullptr)
        std::memcpy(chars, text, length * sizeof(OLECHAR));
    else
        std::memset(chars, 0, length * sizeof(OLECHAR));
    chars[length] = 0;
    return chars;
}

BSTR SysAllocString(const OLECHAR* text) {
    if (text == nullptr)
        return nullptr;
    return SysAllocStringLen(text, static_cast<UINT>(std::char_traits<char16_t>::length(text)));
}

// The block size is worked out again from the prefix, which must therefore still hold the length
// given at allocation.
void SysFreeString(BSTR text) {
    if (text != nullptr)
        giveBlock(reinterpret_cast<unsigned char*>(text) - sizeof(std::uint32_t), blockBytes(SysStringLen(text)));
}

UINT SysStringLen(BSTR text) {
    if (text == nullptr)
        return 0;
    std::uint32_t byteLength = 0;
    std::memcpy(&byteLength, reinterpret_cast<unsigned char*>(text) - sizeof(std::uint32_t), sizeof byteLength);
    return byteLength / static_cast<std::uint32_t>(sizeof(OLECHAR));
}

// A one-dimensional array that owns its elements. data points into the same heap block, so freeing
// the descriptor frees the elements' memory too.
struct SAFEARRAY {
    VARTYPE elementType;
    LONG lowerBound;
    ULONG count;
    std::size_t elementSize;
    unsigned char* data;
};

namespace {

// 0 marks a type that arrays do not support; SafeArrayCreateVector refuses it.
std::size_t elementSizeOf(VARTYPE vt) {
    switch (vt) {
    case VT_I1:
    case VT_UI1:
        return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
        return 2;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
    case VT_ERROR:
        return 4;
    case VT_I8:
    case VT_UI8:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
        return 8;
    case VT_BSTR:
        return sizeof(BSTR);
    case VT_UNKNOWN:
    case VT_DISPATCH:
        return sizeof(IUnknown*);
    case VT_VARIANT:
        return sizeof(VARIANT);
    case VT_DECIMAL:
        return 16;
    default:
        return 0;
    }
}

// index counts from lowerBound and must have passed inRange: with lower bound 1 and 4-byte
// elements, index 3 lies at byte 8.
unsigned char* slot(SAFEARRAY* array, LONG index) {
    return array->data + static_cast<std::size_t>(index - array->lowerBound) * array->elementSize;
}

bool inRange(const SAFEARRAY* array, LONG index) {
    // Widened to 64 bits first, so that bounds far apart cannot overflow.
    const std::int64_t offset = static_cast<std::int64_t>(index) - array->lowerBound;
    return offset >= 0 && offset < static_cast<std::int64_t>(array->count);
}

// Copies one element out of (or into) the array, with the ownership rules
// of its type.
HRESULT copyElement(VARTYPE vt, const void* from, void* to, bool intoArray) {
    switch (vt) {
    case VT_BSTR: {
        BSTR source;
        // Going in, from is the text itself; coming out, it is the address of the slot that holds
        // the pointer.
        if (intoArray) {
            source = static_cast<BSTR>(const_cast<void*>(from));
        } else {
            std::memcpy(&source, from, sizeof source);
        }
        // Text going in is measured to its first zero and so needs no length prefix; text coming
        // out keeps its stored length.
        BSTR copy = source == nullptr ? nullptr : SysAllocStringLen(source, intoArray
                                                                                 ? static_cast<UINT>(std::char_traits<char16_t>::length(source))
                                                                                 : SysStringLen(source));
        if (source != nullptr && copy == nullptr)
            return E_OUTOFMEMORY;
        // The old text is freed only once the copy exists, so running out of memory leaves the
        // slot as it was. Coming out, the target's old content is overwritten without being freed.
        if (intoArray) {
            BSTR old;
            std::memcpy(&old, to, sizeof old);
            SysFreeString(old);
        }
        std::memcpy(to, &copy, sizeof copy);
        return S_OK;
    }
    case VT_VARIANT:
        return VariantCopy(static_cast<VARIANT*>(to), static_cast<const VARIANT*>(from));
    case VT_UNKNOWN:
    case VT_DISPATCH: {
        IUnknown* unknown;
        std::memcpy(&unknown, from, sizeof unknown);
        // The new reference is taken before the old one is dropped: putting the same object back
        // could otherwise destroy it in between.
        if (unknown != nullptr)
            unknown->AddRef();
        if (intoArray) {
            IUnknown* old;
            std::memcpy(&old, to, sizeof old);
            if (old != nullptr)
                old->Release();
        }
        std::memcpy(to, &unknown, sizeof unknown);
        return S_OK;
    }
    default:
        std::memcpy(to, from, elementSizeOf(vt));
        return S_OK;
    }
}

} // namespace

// The elements follow the descriptor in the same block: the service makes
// and drops a few arrays for every instance.
constexpr std::size_t kElementsAt =
    (sizeof(SAFEARRAY) + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) * alignof(std::max_align_t);

// Zeroed slots count as null texts and null interfaces, so a partly filled array can be destroyed
// or overwritten like a full one.
SAFEARRAY* SafeArrayCreateVector(VARTYPE elementType, LONG lowerBound, ULONG count) {
    const std::size_t size = elementSizeOf(elementType);
    if (size == 0)
        return nullptr;
    const std::size_t dataBytes = static_cast<std::size_t>(count) * size;
    auto* block = static_cast<unsigned char*>(std::malloc(kElementsAt + dataBytes));
    if (block == nullptr)
        return nullptr;
    auto* array = new (block) SAFEARRAY{elementType, lowerBound, count, size, block + kElementsAt};
    std::memset(array->data, 0, dataBytes);
    if (elementType == VT_VARIANT)
        for (ULONG i = 0; i < count; ++i)
            VariantInit(reinterpret_cast<VARIANT*>(array->data + i * size));
    return array;
}

HRESULT SafeArrayDestroy(SAFEARRAY* array) {
    if (array == nullptr)
        return S_OK;
    for (ULONG i = 0; i < array->count; ++i) {
        unsigned char* p = array->data + i * array->elementSize;
        if (array->elementType == VT_BSTR) {
            BSTR text;
            std::memcpy(&text, p, sizeof text);
            SysFreeString(text);
        } else if (array->elementType == VT_VARIANT) {
            VariantClear(reinterpret_cast<VARIANT*>(p));
        } else if (array->elementType == VT_UNKNOWN || array->elementType == VT_DISPATCH) {
            IUnknown* unknown;
            std::memcpy(&unknown, p, sizeof unknown);
            if (unknown != nullptr)
                unknown->Release();
        }
    }
    std::free(array);
    return S_OK;
}

// Lends the array's own storage without counting a lock, so SafeArrayUnaccessData has nothing to
// undo; the pointer is valid until the array is destroyed.
HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data) {
    if (array == nullptr || data == nullptr)
        return E_INVALIDARG;
    *data = array->data;
    return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* array) {
    return array == nullptr ? E_INVALIDARG : S_OK;
}

UINT SafeArrayGetDim(SAFEARRAY* array) {
    return array == nullptr ? 0 : 1;
}

HRESULT SafeArrayGetVartype(SAFEARRAY* array, VARTYPE* elementType) {
    if (array == nullptr || elementType == nullptr)
        return E_INVALIDARG;
    *elementType = array->elementType;
    return S_OK;
}

HRESULT SafeArrayGetLBound(SAFEARRAY* array, UINT dimension, LONG* lowerBound) {
    if (array == nullptr || lowerBound == nullptr)
        return E_INVALIDARG;
    if (dimension != 1)
        return DISP_E_BADINDEX;
    *lowerBound = array->lowerBound;
    return S_OK;
}

// The bound is inclusive: lower bound 0 with 3 elements gives 2, and with none gives -1, one below
// the lower bound.
HRESULT SafeArrayGetUBound(SAFEARRAY* array, UINT dimension, LONG* upperBound) {
    if (array == nullptr || upperBound == nullptr)
        return E_INVALIDARG;
    if (dimension != 1)
        return DISP_E_BADINDEX;
    *upperBound = static_cast<LONG>(static_cast<std::int64_t>(array->lowerBound) + array->count - 1);
    return S_OK;
}

HRESULT SafeArrayGetElement(SAFEARRAY* array, LONG* index, void* element) {
    if (array == nullptr || index == nullptr || element == nullptr)
        return E_INVALIDARG;
    if (!inRange(array, *index))
        return DISP_E_BADINDEX;
    // The caller's element may be uninitialised, and VariantCopy would otherwise try to release
    // what it finds there.
    if (array->elementType == VT_VARIANT)
        VariantInit(static_cast<VARIANT*>(element));
    return copyElement(array->elementType, slot(array, *index), element, false);
}

HRESULT SafeArrayPutElement(SAFEARRAY* array, LONG* index, void* element) {
    if (array == nullptr || index == nullptr)
        return E_INVALIDARG;
    if (!inRange(array, *index))
        return DISP_E_BADINDEX;
    const bool isInterface = array->elementType == VT_UNKNOWN || array->elementType == VT_DISPATCH;
    // Texts and interfaces may be null; every other element is read from *element.
    if (element == nullptr && array->elementType != VT_BSTR && !isInterface)
        return E_INVALIDARG;
    // An interface arrives as the pointer itself, so its address is passed on for copyElement to
    // read it as from a slot.
    if (isInterface)
        return copyElement(array->elementType, &element, slot(array, *index), true);
    return copyElement(array->elementType, element, slot(array, *index), true);
}

void VariantInit(VARIANT* v) {
    std::memset(v, 0, sizeof *v);
    v->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANT* v) {
    if (v == nullptr)
        return E_INVALIDARG;
    // VT_ARRAY is a flag joined to the element type, so an array of texts does not equal VT_BSTR
    // and needs this test of its own.
    if ((v->vt & VT_ARRAY) != 0) {
        SafeArrayDestroy(v->parray);
    } else if (v->vt == VT_BSTR) {
        SysFreeString(v->bstrVal);
    } else if ((v->vt == VT_UNKNOWN || v->vt == VT_DISPATCH) && v->punkVal != nullptr) {
        v->punkVal->Release();
    }
    VariantInit(v);
    return S_OK;
}

// Gives target its own hold on the value: arrays and texts are duplicated, interfaces gain a
// reference. target must be initialised, since its old value is released.
HRESULT VariantCopy(VARIANT* target, const VARIANT* source) {
    if (target == nullptr || source == nullptr)
        return E_INVALIDARG;
    // Without this test, clearing target would destroy the source.
    if (target == source)
        return S_OK;
    VariantClear(target);
    if ((source->vt & VT_ARRAY) != 0) {
        SAFEARRAY* from = source->parray;
        if (from != nullptr) {
            SAFEARRAY* copy = SafeArrayCreateVector(from->elementType, from->lowerBound, from->count);
            if (copy == nullptr)
                return E_OUTOFMEMORY;
            for (ULONG i = 0; i < from->count; ++i) {
                const HRESULT hr = copyElement(from->elementType, from->data + i * from->elementSize,
                                               copy->data + i * copy->elementSize, false);
                // Slots not yet reached are still zero or empty, so destroying the partial copy
                // releases just what was copied. target stays VT_EMPTY, as vt is set last.
                if (hr < 0) {
                    SafeArrayDestroy(copy);
                    return hr;
                }
            }
            target->parray = copy;
        }
        target->vt = source->vt;
        return S_OK;
    }
    std::memcpy(target, source, sizeof *target);
    if (source->vt == VT_BSTR && source->bstrVal != nullptr) {
        target->bstrVal = SysAllocStringLen(source->bstrVal, SysStringLen(source->bstrVal));
        if (target->bstrVal == nullptr) {
            VariantInit(target);
            return E_OUTOFMEMORY;
        }
    } else if ((source->vt == VT_UNKNOWN || source->vt == VT_DISPATCH) && source->punkVal != nullptr) {
        source->punkVal->AddRef();
    }
    return S_OK;
}

