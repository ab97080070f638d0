/*
 * Converts a provider's CimValue into the VARIANT that a caller receives. encodeValue settles null
 * values and the match of scalar against array, then has encodeScalar convert one element at a
 * time, range-checked against the CIM type. Scalars land directly in the caller's variant; array
 * elements go through a temporary one into a SAFEARRAY, with strings moved and other payloads
 * passed to putElement. A single element that does not fit fails the whole value.
 */
#include "wbem/VariantEncoding.h"

#include <limits>
#include <utility>

#include "convert/CimTypes.h"
#include "wbem/ClassObject.h"
#include "wbem/NumberText.h"
#include "wbem/ObjectPath.h"
#include "wbem/Repository.h"

namespace zv::wbem {

namespace {

// Reads a signed number from an integer or from decimal text; a bool or a double is refused. An
// unsigned value above 9223372036854775807 answers false, as the cast would turn it negative.
bool signedOf(const CimValue::Scalar& s, std::int64_t& out) {
    if (const auto* i = std::get_if<std::int64_t>(&s)) {
        out = *i;
        return true;
    }
    if (const auto* u = std::get_if<std::uint64_t>(&s)) {
        if (*u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return false;
        out = static_cast<std::int64_t>(*u);
        return true;
    }
    if (const auto* t = std::get_if<std::u16string>(&s))
        return parseDecimal(*t, out);
    return false;
}

// The unsigned counterpart of signedOf: a negative integer is refused, so -1 cannot turn into
// 18446744073709551615.
bool unsignedOf(const CimValue::Scalar& s, std::uint64_t& out) {
    if (const auto* u = std::get_if<std::uint64_t>(&s)) {
        out = *u;
        return true;
    }
    if (const auto* i = std::get_if<std::int64_t>(&s)) {
        if (*i < 0)
            return false;
        out = static_cast<std::uint64_t>(*i);
        return true;
    }
    if (const auto* t = std::get_if<std::u16string>(&s))
        return parseDecimal(*t, out);
    return false;
}

// The number is written to out before the range is tested, so out means something only when the
// answer is true.
bool signedIn(const CimValue::Scalar& s, std::int64_t low, std::int64_t high, std::int64_t& out) {
    return signedOf(s, out) && out >= low && out <= high;
}

bool unsignedUpTo(const CimValue::Scalar& s, std::uint64_t high, std::uint64_t& out) {
    return unsignedOf(s, out) && out <= high;
}

// Integers are widened, and those beyond 2^53 may be rounded. Unlike the integer readers, this one
// does not parse text.
bool realOf(const CimValue::Scalar& s, double& out) {
    if (const auto* d = std::get_if<double>(&s)) {
        out = *d;
        return true;
    }
    if (const auto* i = std::get_if<std::int64_t>(&s)) {
        out = static_cast<double>(*i);
        return true;
    }
    if (const auto* u = std::get_if<std::uint64_t>(&s)) {
        out = static_cast<double>(*u);
        return true;
    }
    return false;
}

const std::u16string* textOf(const CimValue::Scalar& s) {
    return std::get_if<std::u16string>(&s);
}

// Passing the length keeps embedded null characters. The caller owns the string and must test for
// null, which means the allocation failed.
BSTR allocText(std::u16string_view text) {
    return SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}

// One element into a variant of the element type. False when it does not fit.
bool encodeScalar(const CimValue::Scalar& s, CIMTYPE base, const EncodeSite& site, VARIANT* out) {
    // The payload goes where the variant type of the type's row keeps it.
    const VARTYPE wire = variantTypeOf(base);
    std::int64_t i = 0;
    std::uint64_t u = 0;
    double d = 0;
    switch (base) {
    // Carried in the 16-bit payload because the variant's one-byte field, bVal, is unsigned: -5
    // stays -5 here, where a byte would read as 251.
    case CIM_SINT8:
        if (!signedIn(s, -128, 127, i))
            return false;
        out->vt = wire;
        out->iVal = static_cast<std::int16_t>(i);
        return true;
    case CIM_UINT8:
        if (!unsignedUpTo(s, 0xFF, u))
            return false;
        out->vt = wire;
        out->bVal = static_cast<std::uint8_t>(u);
        return true;
    case CIM_SINT16:
        if (!signedIn(s, -32768, 32767, i))
            return false;
        out->vt = wire;
        out->iVal = static_cast<std::int16_t>(i);
        return true;
    // Goes into the 32-bit payload, so 65535 stays positive; in iVal it would read as -1.
    case CIM_UINT16:
        if (!unsignedUpTo(s, 0xFFFF, u))
            return false;
        out->vt = wire;
        out->lVal = static_cast<std::int32_t>(u);
        return true;
    case CIM_SINT32:
        if (!signedIn(s, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(), i))
            return false;
        out->vt = wire;
        out->lVal = static_cast<std::int32_t>(i);
        return true;
    case CIM_UINT32:
        if (!unsignedUpTo(s, 0xFFFFFFFFu, u))
            return false;
        // Sent in the signed 32-bit payload: 4294967295 arrives as -1.
        out->vt = wire;
        out->lVal = static_cast<std::int32_t>(static_cast<std::uint32_t>(u));
        return true;
    // 64-bit integers travel as decimal text. The value still passes through the integer readers
    // first, so text that is no number, or -1 for the unsigned type, is refused and not passed
    // along.
    case CIM_SINT64:
    case CIM_UINT64: {
        std::u16string text;
        if (base == CIM_SINT64 ? signedOf(s, i) : unsignedOf(s, u))
            text = base == CIM_SINT64 ? decimalText(i) : decimalText(u);
        else
            return false;
        out->bstrVal = allocText(text);
        out->vt = wire;
        // After a failed allocation the variant is a VT_BSTR holding null, which can still be
        // cleared; the false answer makes encodeValue do so for a scalar.
        return out->bstrVal != nullptr;
    }
    case CIM_REAL32:
        if (!realOf(s, d))
            return false;
        out->vt = wire;
        out->fltVal = static_cast<float>(d);
        return true;
    case CIM_REAL64:
        if (!realOf(s, d))
            return false;
        out->vt = wire;
        out->dblVal = d;
        return true;
    // Takes a real bool, or a number that is exactly 0 or 1; 2 is refused and not read as true.
    case CIM_BOOLEAN: {
        bool b = false;
        if (const auto* pb = std::get_if<bool>(&s))
            b = *pb;
        else if (signedIn(s, 0, 1, i))
            b = i != 0;
        else
            return false;
        out->vt = wire;
        // VARIANT_TRUE is -1, all bits set, so a plain 1 must not be stored here.
        out->boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
        return true;
    }
    case CIM_STRING:
    case CIM_DATETIME:
    case CIM_REFERENCE: {
        const std::u16string* text = textOf(s);
        if (text == nullptr)
            return false;
        // A reference may be given without a server, so it is completed with the site's server;
        // the other two types go out unchanged.
        out->bstrVal = base == CIM_REFERENCE ? allocText(absoluteReference(site.server, *text)) : allocText(*text);
        out->vt = wire;
        return out->bstrVal != nullptr;
    }
    // Accepts a text of exactly one UTF-16 unit or a number up to 0xFFFF. "A" gives 65, while a
    // character that needs a surrogate pair has two units and is refused.
    case CIM_CHAR16: {
        const std::u16string* text = textOf(s);
        if (text != nullptr) {
            if (text->size() != 1)
                return false;
            u = (*text)[0];
        } else if (!unsignedUpTo(s, 0xFFFF, u)) {
            return false;
        }
        out->vt = wire;
        out->iVal = static_cast<std::int16_t>(static_cast<std::uint16_t>(u));
        return true;
    }
    case CIM_OBJECT: {
        // An embedded object is named by its class; it carries no values.
        const std::u16string* text = textOf(s);
        const ClassModel* model =
            text == nullptr || site.repository == nullptr ? nullptr : site.repository->findClass(*text);
        if (model == nullptr)
            return false;
        out->punkVal = ClassObject::create(*model, {}, ObjectSite{site.server, site.repository});
        out->vt = wire;
        return out->punkVal != nullptr;
    }
    default:
        return false;
    }
}

// SafeArrayPutElement wants strings and interfaces as the pointer itself and other types by
// address. It copies the string or adds a reference, so the element keeps its own and must still
// be cleared by its owner. The cases must cover each variant type encodeScalar can produce, or
// arrays of that type fail.
bool putElement(SAFEARRAY* array, LONG index, VARIANT& element) {
    switch (element.vt) {
    case VT_BSTR:
        return SafeArrayPutElement(array, &index, element.bstrVal == nullptr ? const_cast<OLECHAR*>(u"") : element.bstrVal) >= 0;
    case VT_UNKNOWN:
        return SafeArrayPutElement(array, &index, element.punkVal) >= 0;
    case VT_I2:
        return SafeArrayPutElement(array, &index, &element.iVal) >= 0;
    case VT_UI1:
        return SafeArrayPutElement(array, &index, &element.bVal) >= 0;
    case VT_I4:
        return SafeArrayPutElement(array, &index, &element.lVal) >= 0;
    case VT_R4:
        return SafeArrayPutElement(array, &index, &element.fltVal) >= 0;
    case VT_R8:
        return SafeArrayPutElement(array, &index, &element.dblVal) >= 0;
    case VT_BOOL:
        return SafeArrayPutElement(array, &index, &element.boolVal) >= 0;
    default:
        return false;
    }
}

} // namespace

// VT_NULL stands for a type that has no row or whose row is not accepted. The array flag only adds
// VT_ARRAY; the element type comes from the row.
VARTYPE variantTypeOf(CIMTYPE type) {
    const CimTypeRow* row = findCimType(type);
    if (row == nullptr || !row->accepted)
        return VT_NULL;
    return (type & CIM_FLAG_ARRAY) != 0 ? static_cast<VARTYPE>(VT_ARRAY | row->variantType) : row->variantType;
}

bool encodeValue(const CimValue& value, CIMTYPE type, const EncodeSite& site, VARIANT* out) {
    VariantInit(out);
    // Set up front so that the early returns below leave a valid VT_NULL.
    out->vt = VT_NULL;
    if (value.isNull())
        return true;
    // Drops the array flag, which lies above these twelve bits: 0x2012, an array of CIM_UINT16,
    // becomes 0x12.
    const CIMTYPE base = type & 0xFFF;
    const bool isArrayType = (type & CIM_FLAG_ARRAY) != 0;
    // No coercion either way: a scalar is not wrapped into an array of one, nor is an array of one
    // unwrapped.
    if (isArrayType != value.isArray())
        return false;
    if (!isArrayType) {
        const CimValue::Scalar* scalar = value.scalar();
        if (scalar != nullptr && encodeScalar(*scalar, base, site, out))
            return true;
        // encodeScalar may have set a type before it failed, so the variant is cleared and then
        // marked null again.
        VariantClear(out);
        out->vt = VT_NULL;
        return false;
    }
    const VARTYPE vt = variantTypeOf(type);
    const CimValue::Array* held = value.elements();
    if (held == nullptr)
        return false;
    const CimValue::Array& elements = *held;
    const auto elementType = static_cast<VARTYPE>(vt & ~VT_ARRAY);
    // An empty array is still an array: it becomes a vector of no elements, not VT_NULL.
    SAFEARRAY* array = SafeArrayCreateVector(elementType, 0, static_cast<ULONG>(elements.size()));
    if (array == nullptr)
        return false;
    // Texts made for the array are handed to it as they are, not copied.
    BSTR* texts = nullptr;
    // Access locks the array until it is given back. If it fails, texts stays null and the strings
    // take the copying path through putElement.
    if (elementType == VT_BSTR && SafeArrayAccessData(array, reinterpret_cast<void**>(&texts)) < 0)
        texts = nullptr;
    for (std::size_t i = 0; i < elements.size(); ++i) {
        Variant element;
        const bool encoded = encodeScalar(elements[i], base, site, element.get());
        if (encoded && texts != nullptr && element->vt == VT_BSTR && element->bstrVal != nullptr) {
            // The array now owns the string. Nulling the pointer and setting VT_EMPTY keeps the
            // temporary variant from freeing it as well.
            texts[i] = std::exchange(element->bstrVal, nullptr);
            element->vt = VT_EMPTY;
            continue;
        }
        if (!encoded || !putElement(array, static_cast<LONG>(i), *element.get())) {
            // The lock must go first, since SafeArrayDestroy refuses a locked array. Destroying it
            // also frees the strings already moved in.
            if (texts != nullptr)
                SafeArrayUnaccessData(array);
            SafeArrayDestroy(array);
            return false;
        }
    }
    if (texts != nullptr)
        SafeArrayUnaccessData(array);
    // Ownership passes to the caller's variant, whose VariantClear destroys the array.
    out->vt = vt;
    out->parray = array;
    return true;
}

} // namespace zv::wbem
