/*
 * Looks the name up by base type, so an array of CIM_UINT8 gives "uint8".
 */
#include "convert/CimTypes.h"
#include "convert/WbemConverter.h"

namespace zv {

std::u16string_view WbemConverter::cimTypeName(CIMTYPE cimType) {
    const CimTypeRow* row = findCimType(cimType);
    return row != nullptr ? row->name : std::u16string_view(u"unknown");
}

} // namespace zv
