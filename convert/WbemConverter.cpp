#include "convert/WbemConverter.h"

#include <charconv>
#include <optional>

#include "convert/CimTypes.h"
#include "log/CCommonLog.h"
#include "text/WideFormat.h"

namespace zv {

using namespace std::string_view_literals;

namespace {

// The payload of a numeric variant as the formatter takes it, widened the
// way the Windows runtime receives it through its variable arguments.
std::optional<FormatArg> numericPayload(const VARIANT& value) {
    switch (value.vt) {
    case VT_I1:
        return FormatArg(static_cast<std::int32_t>(value.cVal));
    case VT_UI1:
        return FormatArg(static_cast<std::uint32_t>(value.bVal));
    case VT_I2:
        return FormatArg(static_cast<std::int32_t>(value.iVal));
    case VT_UI2:
        return FormatArg(static_cast<std::uint32_t>(value.uiVal));
    case VT_I4:
        return FormatArg(value.lVal);
    case VT_INT:
        return FormatArg(value.intVal);
    case VT_UI4:
        return FormatArg(value.ulVal);
    case VT_UINT:
        return FormatArg(value.uintVal);
    case VT_I8:
        return FormatArg(value.llVal);
    case VT_UI8:
        return FormatArg(value.ullVal);
    case VT_R4:
        return FormatArg(static_cast<double>(value.fltVal));
    case VT_R8:
        return FormatArg(value.dblVal);
    default:
        return std::nullopt;
    }
}

// The plain decimal formats of whole numbers, printed as the general
// formatter would print them but without parsing the format each time.
bool appendWholeNumber(std::u16string& out, std::u16string_view format, const FormatArg& arg) {
    if (arg.kind() != FormatArg::Kind::Signed && arg.kind() != FormatArg::Kind::Unsigned)
        return false;
    const std::int64_t value = arg.asSigned();
    const auto bits = static_cast<std::uint64_t>(value);
    char digits[24];
    char* end = nullptr;
    if (format == u"%d"sv || format == u"%ld"sv)
        end = std::to_chars(digits, digits + sizeof digits, static_cast<std::int32_t>(bits & 0xFFFFFFFFu)).ptr;
    else if (format == u"%lu"sv)
        end = std::to_chars(digits, digits + sizeof digits, bits & 0xFFFFFFFFu).ptr;
    else if (format == u"%I64d"sv)
        end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    else if (format == u"%I64u"sv)
        end = std::to_chars(digits, digits + sizeof digits, bits).ptr;
    else if (format == u"%hd"sv)
        end = std::to_chars(digits, digits + sizeof digits, static_cast<std::int16_t>(bits & 0xFFFFu)).ptr;
    else if (format == u"%hu"sv)
        end = std::to_chars(digits, digits + sizeof digits, bits & 0xFFFFu).ptr;
    else
        return false;
    for (const char* p = digits; p != end; ++p)
        out.push_back(static_cast<char16_t>(*p));
    return true;
}

} // namespace

std::u16string_view WbemConverter::valueText(CIMTYPE cimType, const VARIANT& value) {
    result_.clear();
    if (value.vt == VT_NULL)
        return result_;
    // A type without a row has the empty text, and is no error.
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
        break;
    case ValueForm::Format:
        return convertSimple(row->format, value);
    }
    return result_;
}

std::u16string_view WbemConverter::convertSimple(std::u16string_view format, const VARIANT& value) {
    std::u16string_view text;
    if (!formatPayload(format, value, text)) {
        conversionError(u"WbemConverter::convertSimple", value.vt);
        return result_;
    }
    return text;
}

void WbemConverter::conversionError(std::u16string_view origin, VARTYPE vt) {
    g_Log.SetOrigin(origin);
    g_Log.LogError(u"Conversion Error, type=%d", static_cast<int>(vt));
    ++errorCount_;
    result_.clear();
}

bool WbemConverter::formatPayload(std::u16string_view format, const VARIANT& value, std::u16string_view& text) {
    if (value.vt == VT_BOOL) {
        result_.append(value.boolVal != 0 ? u"true"sv : u"false"sv);
        text = result_;
        return true;
    }
    if (value.vt == VT_BSTR) {
        // The COM string itself is the text; it ends in a zero character as
        // every result does. A null one is the empty text.
        text = value.bstrVal != nullptr ? bstrView(value.bstrVal) : std::u16string_view(result_);
        return true;
    }
    const std::optional<FormatArg> payload = numericPayload(value);
    if (!payload)
        return false;
    // A char16 is text like any other: escaped where it is written, and a
    // zero character is the empty text.
    if (!appendWholeNumber(result_, format, *payload))
        wformatRuntime(result_, format, std::span<const FormatArg>(&*payload, 1));
    text = result_;
    return true;
}

} // namespace zv
