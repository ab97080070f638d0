#include "convert/WbemConverter.h"

namespace zv {

std::u16string_view WbemConverter::cimTypeName(CIMTYPE cimType) {
    switch (cimType & 0xFFF) {
    case CIM_EMPTY:
        return u"empty";
    case CIM_SINT8:
        return u"sint8";
    case CIM_UINT8:
        return u"uint8";
    case CIM_SINT16:
        return u"sint16";
    case CIM_UINT16:
        return u"uint16";
    case CIM_SINT32:
        return u"sint32";
    case CIM_UINT32:
        return u"uint32";
    case CIM_SINT64:
        return u"sint64";
    case CIM_UINT64:
        return u"uint64";
    case CIM_REAL32:
        return u"real32";
    case CIM_REAL64:
        return u"real64";
    case CIM_STRING:
        return u"string";
    case CIM_BOOLEAN:
        return u"boolean";
    case CIM_OBJECT:
        return u"object";
    case CIM_DATETIME:
        return u"datetime";
    case CIM_REFERENCE:
        return u"reference";
    case CIM_CHAR16:
        return u"char16";
    default:
        return u"unknown";
    }
}

} // namespace zv
