#pragma once
// Every CIM type in one table: its name in the document, the variant type
// its values travel as from the service, the form of its value text,
// whether the service takes it in a class, and what the reader reads its
// text as. The converter, the writer, the embedded service and the reader
// (convert/ValueText.h) all look a type up here.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/Wmi.h"

namespace zv {

enum class ValueForm {
    Format,    // the payload printed with the row's format
    Empty,     // the text "empty"
    Object,    // the text "object"; embedded objects are never expanded
    Reference, // an object path, taken apart for its markup
};

// What a value's text is read back as (convert/ValueText.h).
enum class TypedForm : std::uint8_t {
    Signed,     // a decimal integer
    Unsigned,   // a decimal integer, not negative
    Unsigned64, // the same; beyond the signed 64-bit range, its decimal text
    Byte,       // "0x" and hexadecimal digits
    Real,
    Boolean,    // "true" or "false"
    Time,       // a DMTF datetime or interval
    Text,
};

struct CimTypeRow {
    CIMTYPE type;
    std::u16string_view name;
    // Of a value, or of each element of an array; VT_NULL for a type no
    // value travels as.
    VARTYPE variantType;
    ValueForm form;
    std::u16string_view format;
    bool accepted;
    TypedForm typed;
};

inline constexpr CimTypeRow kCimTypes[] = {
    {CIM_EMPTY, u"empty", VT_NULL, ValueForm::Empty, {}, false, TypedForm::Text},
    {CIM_SINT8, u"sint8", VT_I2, ValueForm::Format, u"%d", true, TypedForm::Signed},
    {CIM_UINT8, u"uint8", VT_UI1, ValueForm::Format, u"0x%02x", true, TypedForm::Byte},
    {CIM_SINT16, u"sint16", VT_I2, ValueForm::Format, u"%hd", true, TypedForm::Signed},
    {CIM_UINT16, u"uint16", VT_I4, ValueForm::Format, u"%hu", true, TypedForm::Unsigned},
    {CIM_SINT32, u"sint32", VT_I4, ValueForm::Format, u"%ld", true, TypedForm::Signed},
    // Sent in the signed 32-bit payload: 4294967295 arrives as -1.
    {CIM_UINT32, u"uint32", VT_I4, ValueForm::Format, u"%lu", true, TypedForm::Unsigned},
    // 64-bit numbers travel as decimal text.
    {CIM_SINT64, u"sint64", VT_BSTR, ValueForm::Format, u"%I64d", true, TypedForm::Signed},
    {CIM_UINT64, u"uint64", VT_BSTR, ValueForm::Format, u"%I64u", true, TypedForm::Unsigned64},
    {CIM_REAL32, u"real32", VT_R4, ValueForm::Format, u"%f", true, TypedForm::Real},
    {CIM_REAL64, u"real64", VT_R8, ValueForm::Format, u"%g", true, TypedForm::Real},
    {CIM_BOOLEAN, u"boolean", VT_BOOL, ValueForm::Format, u"%d", true, TypedForm::Boolean},
    {CIM_STRING, u"string", VT_BSTR, ValueForm::Format, u"%ws", true, TypedForm::Text},
    {CIM_DATETIME, u"datetime", VT_BSTR, ValueForm::Format, u"%ws", true, TypedForm::Time},
    {CIM_REFERENCE, u"reference", VT_BSTR, ValueForm::Reference, {}, true, TypedForm::Text},
    {CIM_CHAR16, u"char16", VT_I2, ValueForm::Format, u"%wc", true, TypedForm::Text},
    {CIM_OBJECT, u"object", VT_UNKNOWN, ValueForm::Object, {}, true, TypedForm::Text},
};

namespace cim_detail {

// The row of each code, one past its index, looked up in one step: the
// codes are small and far apart.
inline constexpr std::size_t kCodes = 128;

constexpr std::array<std::uint8_t, kCodes> indexRows() {
    std::array<std::uint8_t, kCodes> index{};
    for (std::size_t i = 0; i < std::size(kCimTypes); ++i)
        index[static_cast<std::size_t>(kCimTypes[i].type)] = static_cast<std::uint8_t>(i + 1);
    return index;
}

inline constexpr std::array<std::uint8_t, kCodes> kRowOfCode = indexRows();

} // namespace cim_detail

// The row of the base type (the array flag and other high bits masked
// off); null for a code without one.
constexpr const CimTypeRow* findCimType(CIMTYPE type) {
    const auto code = static_cast<std::size_t>(static_cast<std::uint32_t>(type) & 0xFFFu);
    if (code >= cim_detail::kCodes || cim_detail::kRowOfCode[code] == 0)
        return nullptr;
    return &kCimTypes[cim_detail::kRowOfCode[code] - 1];
}

} // namespace zv
