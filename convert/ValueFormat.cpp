#include "convert/ValueFormat.h"

namespace zv::convert_detail {

FormatChoice chooseFormat(CIMTYPE cimType) {
    switch (cimType & 0xFFF) {
    case CIM_EMPTY:
        return {Choice::Empty, {}};
    case CIM_OBJECT:
        return {Choice::Object, {}};
    case CIM_REFERENCE:
        return {Choice::Reference, {}};
    case CIM_SINT16:
        return {Choice::Format, u"%hd"};
    case CIM_SINT32:
        return {Choice::Format, u"%ld"};
    case CIM_REAL32:
        return {Choice::Format, u"%f"};
    case CIM_REAL64:
        return {Choice::Format, u"%g"};
    case CIM_STRING:
    case CIM_DATETIME:
        return {Choice::Format, u"%ws"};
    case CIM_BOOLEAN:
    case CIM_SINT8:
        return {Choice::Format, u"%d"};
    case CIM_UINT8:
        return {Choice::Format, u"0x%02x"};
    case CIM_UINT16:
        return {Choice::Format, u"%hu"};
    case CIM_UINT32:
        return {Choice::Format, u"%lu"};
    case CIM_SINT64:
        return {Choice::Format, u"%I64d"};
    case CIM_UINT64:
        return {Choice::Format, u"%I64u"};
    case CIM_CHAR16:
        return {Choice::Format, kCharFormat};
    default:
        return {Choice::None, {}};
    }
}

} // namespace zv::convert_detail
