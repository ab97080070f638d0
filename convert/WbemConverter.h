#pragma once
// Turns management values into the texts a CIM-XML document is made of:
// type names, scalar values, array elements and the parts of object
// references. The texts are plain: escaping them is the document writer's.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "convert/ReferencePath.h"
#include "platform/Ole.h"
#include "platform/Wmi.h"

namespace zv {

// One converter serves one capture run, from one thread. Every conversion
// returns a view of the converter's result text or of the value itself: it
// stays valid until the next conversion call on the same converter, and its
// data() is always zero-terminated. A text ends at its first zero
// character, where the writer stops. Conversion errors are logged where
// they are found and counted; the text of a failed conversion is empty.
class WbemConverter {
public:
    WbemConverter() = default;
    WbemConverter(const WbemConverter&) = delete;
    WbemConverter& operator=(const WbemConverter&) = delete;

    // The text of one scalar value of the given CIM type (flag bits
    // allowed). A reference has none: it is taken apart by referencePath.
    std::u16string_view valueText(CIMTYPE cimType, const VARIANT& value);
    // The text of element `index` of the array that `value` holds.
    std::u16string_view arrayElementText(CIMTYPE cimType, const VARIANT& value, LONG index);
    // The parts of the object path a reference holds; null, logged and
    // counted, when the path is not one the service writes.
    const ReferencePath* referencePath(const VARIANT& value);

    // The CIM type name of the base type; "unknown" for a code without one.
    static std::u16string_view cimTypeName(CIMTYPE cimType);

    std::uint32_t errorCount() const { return errorCount_; }
    void resetErrorCount() { errorCount_ = 0; }
    // A failure the writer finds in a value before any conversion.
    void countConversionError() { ++errorCount_; }

private:
    std::u16string_view convertSimple(std::u16string_view format, const VARIANT& value);
    std::u16string_view convertArray(std::u16string_view format, const VARIANT& value, LONG index);
    // A key value of a reference onto the result, its path escapes undone.
    std::u16string_view appendKeyValue(std::u16string_view value, bool quoted);

    // The text of a scalar payload, in the result or, for a COM string,
    // the string itself; false for a type without one.
    bool formatPayload(std::u16string_view format, const VARIANT& value, std::u16string_view& text);
    void conversionError(std::u16string_view origin, VARTYPE vt);

    std::uint32_t errorCount_ = 0;
    std::u16string result_;
    ReferencePath reference_;
    // The array element last read, kept while its text is handed out.
    Variant element_;
};

} // namespace zv
