#include "convert/WbemConverter.h"

#include "convert/ValueFormat.h"

namespace zv {

using convert_detail::Choice;

namespace {

bool hasElementConversion(VARTYPE elementType) {
    switch (elementType) {
    case VT_I1:
    case VT_UI1:
    case VT_I2:
    case VT_UI2:
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_I8:
    case VT_UI8:
    case VT_R4:
    case VT_R8:
    case VT_BOOL:
    case VT_BSTR:
        return true;
    default:
        return false;
    }
}

} // namespace

std::u16string_view WbemConverter::convertArrayElement(CIMTYPE cimType, const VARIANT& value, LONG index) {
    result_.clear();
    // Without the array flag the payload is no array reference at all.
    if ((value.vt & VT_ARRAY) == 0 || value.parray == nullptr)
        return result_;
    const convert_detail::FormatChoice chosen = convert_detail::chooseFormat(cimType);
    switch (chosen.choice) {
    case Choice::Empty:
        result_.append(u"empty");
        break;
    case Choice::Object:
        result_.append(u"object");
        break;
    case Choice::Reference:
        // Array elements that are references are not parsed.
        result_.append(u"reference");
        break;
    case Choice::Format:
        convertArray(chosen.format, value, index);
        break;
    case Choice::None:
        break;
    }
    return result_;
}

void WbemConverter::convertArray(std::u16string_view format, const VARIANT& value, LONG index) {
    const auto elementType = static_cast<VARTYPE>(value.vt & ~VT_ARRAY);
    if (!hasElementConversion(elementType)) {
        conversionError(u"WbemConverter::convertArray", value.vt);
        return;
    }
    // An element is read only into a buffer of the type the array holds, and
    // nothing is formatted from a read that failed.
    VARTYPE stored = VT_EMPTY;
    if (SafeArrayGetVartype(value.parray, &stored) >= 0 && stored != elementType) {
        conversionError(u"WbemConverter::convertArray", value.vt);
        return;
    }
    Variant element;
    LONG at = index;
    if (SafeArrayGetElement(value.parray, &at, &element->llVal) < 0) {
        conversionError(u"WbemConverter::convertArray", value.vt);
        return;
    }
    // The owner frees the copy of a text element.
    element->vt = elementType;
    formatPayload(format, *element);
}

} // namespace zv
