#include "convert/WbemConverter.h"

namespace zv {

using namespace std::string_view_literals;

std::u16string_view WbemConverter::cimTypeName(CIMTYPE cimType) {
    switch (cimType & 0xFFF) {
    case CIM_EMPTY:
        return u"empty"sv;
    case CIM_SINT8:
        return u"sint8"sv;
    case CIM_UINT8:
        return u"uint8"sv;
    case CIM_SINT16:
        return u"sint16"sv;
    case CIM_UINT16:
        return u"uint16"sv;
    case CIM_SINT32:
        return u"sint32"sv;
    case CIM_UINT32:
        return u"uint32"sv;
    case CIM_SINT64:
        return u"sint64"sv;
    case CIM_UINT64:
        return u"uint64"sv;
    case CIM_REAL32:
        return u"real32"sv;
    case CIM_REAL64:
        return u"real64"sv;
    case CIM_STRING:
        return u"string"sv;
    case CIM_BOOLEAN:
        return u"boolean"sv;
    case CIM_OBJECT:
        return u"object"sv;
    case CIM_DATETIME:
        return u"datetime"sv;
    case CIM_REFERENCE:
        return u"reference"sv;
    case CIM_CHAR16:
        return u"char16"sv;
    default:
        return u"unknown"sv;
    }
}

} // namespace zv
