#pragma once
// How a provider's value travels to the caller: the variant type of each
// CIM type, as the management service sends it.

#include <string_view>

#include "wbem/Provider.h"

namespace zv::wbem {

class Repository;

struct EncodeSite {
    std::u16string_view server;             // for references given without one
    const Repository* repository = nullptr; // for embedded objects
};

// The variant type a value of this CIM type travels as (VT_ARRAY over the
// element type for arrays).
VARTYPE variantTypeOf(CIMTYPE type);

// Fills *out (which holds nothing) with the value. A null value, or one
// that does not fit the type, travels as VT_NULL; the latter answers false.
bool encodeValue(const CimValue& value, CIMTYPE type, const EncodeSite& site, VARIANT* out);

} // namespace zv::wbem
