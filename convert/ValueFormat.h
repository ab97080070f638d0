#pragma once
// The value formats chosen by CIM base type, shared by the scalar and the
// array conversion.

#include <string_view>

#include "platform/Wmi.h"

namespace zv::convert_detail {

enum class Choice {
    Format,    // format the payload with `format`
    Empty,     // the text "empty"
    Object,    // the text "object"; embedded objects are never expanded
    Reference, // an object reference
    None,      // no entry: the empty text, no error
};

struct FormatChoice {
    Choice choice;
    std::u16string_view format;
};

// Masks the array flag and other high bits off before looking the type up.
FormatChoice chooseFormat(CIMTYPE cimType);

inline constexpr std::u16string_view kCharFormat = u"%wc";

} // namespace zv::convert_detail
