#include "convert/WbemConverter.h"

#include "convert/CimTypes.h"

namespace zv {

using namespace std::string_view_literals;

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

std::u16string_view WbemConverter::arrayElementText(CIMTYPE cimType, const VARIANT& value, LONG index) {
    result_.clear();
    // Without the array flag the payload is no array reference at all.
    if ((value.vt & VT_ARRAY) == 0 || value.parray == nullptr)
        return result_;
    const CimTypeRow* row = findCimType(cimType);
    if (row == nullptr)
        return result_;
    switch (row->form) {
    case ValueForm::Empty:
        result_.append(u"empty"sv);
        break;
    case ValueForm::Object:
        result_.append(u"object"sv);
        break;
    case ValueForm::Reference:
        // Array elements that are references are not parsed.
        result_.append(u"reference"sv);
        break;
    case ValueForm::Format:
        return convertArray(row->format, value, index);
    }
    return result_;
}

std::u16string_view WbemConverter::convertArray(std::u16string_view format, const VARIANT& value, LONG index) {
    const auto elementType = static_cast<VARTYPE>(value.vt & ~VT_ARRAY);
    if (!hasElementConversion(elementType)) {
        conversionError(u"WbemConverter::convertArray", value.vt);
        return result_;
    }
    // An element is read only into a buffer of the type the array holds, and
    // nothing is formatted from a read that failed.
    VARTYPE stored = VT_EMPTY;
    if (SafeArrayGetVartype(value.parray, &stored) >= 0 && stored != elementType) {
        conversionError(u"WbemConverter::convertArray", value.vt);
        return result_;
    }
    // A text element is read where the array holds it, without a copy;
    // any element the array does not plainly hold takes the ordinary read
    // below, with its failures.
    if (elementType == VT_BSTR && SafeArrayGetDim(value.parray) == 1) {
        LONG lower = 0;
        LONG upper = -1;
        BSTR* texts = nullptr;
        if (SafeArrayGetLBound(value.parray, 1, &lower) >= 0 && SafeArrayGetUBound(value.parray, 1, &upper) >= 0 &&
            index >= lower && index <= upper &&
            SafeArrayAccessData(value.parray, reinterpret_cast<void**>(&texts)) >= 0) {
            const BSTR text = texts[index - lower];
            SafeArrayUnaccessData(value.parray);
            return text != nullptr ? bstrView(text) : std::u16string_view(result_);
        }
    }
    element_.clear();
    LONG at = index;
    if (SafeArrayGetElement(value.parray, &at, &element_->llVal) < 0) {
        conversionError(u"WbemConverter::convertArray", value.vt);
        return result_;
    }
    // The copy of a text element is freed with the next element read.
    element_->vt = elementType;
    std::u16string_view text;
    formatPayload(format, *element_, text);
    return text;
}

} // namespace zv
