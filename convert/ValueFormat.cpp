/*
 * Maps a CIM base type to the printf-style format of its values, or to a choice without a format,
 * in one switch that keeps no state.
 */
#include "convert/ValueFormat.h"

namespace zv::convert_detail {

using namespace std::string_view_literals;

FormatChoice chooseFormat(CIMTYPE cimType) {
    // CIM_FLAG_ARRAY is 0x2000, so an array of CIM_SINT32, 0x2003, is looked up as 3 and gets the
    // format of its elements.
    switch (cimType & 0xFFF) {
    case CIM_EMPTY:
        return {Choice::Empty, {}};
    case CIM_OBJECT:
        return {Choice::Object, {}};
    case CIM_REFERENCE:
        return {Choice::Reference, {}};
    case CIM_SINT16:
        return {Choice::Format, u"%hd"sv};
    case CIM_SINT32:
        return {Choice::Format, u"%ld"sv};
    case CIM_REAL32:
        return {Choice::Format, u"%f"sv};
    case CIM_REAL64:
        return {Choice::Format, u"%g"sv};
    case CIM_STRING:
    case CIM_DATETIME:
        return {Choice::Format, u"%ws"sv};
    case CIM_BOOLEAN:
    case CIM_SINT8:
        return {Choice::Format, u"%d"sv};
    case CIM_UINT8:
        return {Choice::Format, u"0x%02x"sv};
    // %hu prints the low 16 bits, unsigned, of a payload that may be wider.
    case CIM_UINT16:
        return {Choice::Format, u"%hu"sv};
    case CIM_UINT32:
        return {Choice::Format, u"%lu"sv};
    case CIM_SINT64:
        return {Choice::Format, u"%I64d"sv};
    case CIM_UINT64:
        return {Choice::Format, u"%I64u"sv};
    case CIM_CHAR16:
        return {Choice::Format, kCharFormat};
    default:
        return {Choice::None, {}};
    }
}

} // namespace zv::convert_detail
