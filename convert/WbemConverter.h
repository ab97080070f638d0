#pragma once
// Turns management values into the texts of a CIM-XML document: type names,
// scalar values, array elements and object references.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Ole.h"
#include "platform/Wmi.h"

namespace zv {

// One converter serves one capture run, from one thread. Every conversion
// returns a view of the converter's result text: it stays valid until the
// next conversion call on the same converter, and its data() is always
// zero-terminated. Conversion errors are logged where they are found and
// counted; the text of a failed conversion is empty.
class WbemConverter {
public:
    WbemConverter() = default;
    WbemConverter(const WbemConverter&) = delete;
    WbemConverter& operator=(const WbemConverter&) = delete;

    // The text of one scalar value of the given CIM type (flag bits allowed).
    std::u16string_view convertValue(CIMTYPE cimType, const VARIANT& value);
    // The text of element `index` of the array that `value` holds.
    std::u16string_view convertArrayElement(CIMTYPE cimType, const VARIANT& value, LONG index);

    // The same texts before escaping, for a writer that escapes them on
    // their way out: escaped, each is what the call above gives. A scalar
    // reference is markup, never text to escape; it comes back as from
    // convertValue.
    std::u16string_view valueText(CIMTYPE cimType, const VARIANT& value);
    std::u16string_view arrayElementText(CIMTYPE cimType, const VARIANT& value, LONG index);

    // Escapes for XML character data at most `count` characters of `text`,
    // stopping at a zero character; the result stays valid until the next
    // escape or conversion.
    std::u16string_view escapeXml(const char16_t* text, std::size_t count);

    // The CIM type name of the base type; "unknown" for a code without one.
    static std::u16string_view cimTypeName(CIMTYPE cimType);

    std::uint32_t errorCount() const { return errorCount_; }
    void resetErrorCount() { errorCount_ = 0; }
    // A failure the writer finds in a value before any conversion.
    void countConversionError() { ++errorCount_; }

private:
    std::u16string_view scalar(CIMTYPE cimType, const VARIANT& value, bool escaped);
    std::u16string_view arrayElement(CIMTYPE cimType, const VARIANT& value, LONG index, bool escaped);
    std::u16string_view convertSimple(std::u16string_view format, const VARIANT& value);
    std::u16string_view convertArray(std::u16string_view format, const VARIANT& value, LONG index);
    void convertReference(const VARIANT& value);
    // A key value of a reference onto the result, its path escapes undone.
    void appendKeyValue(std::u16string_view value, bool quoted);

    // The text of a scalar payload, in the result or, for a COM string left
    // unescaped, the string itself; false for a type without one.
    bool formatPayload(std::u16string_view format, const VARIANT& value, std::u16string_view& text);
    void appendText(const char16_t* text, std::size_t length);
    // escapeXml onto the end of out.
    void appendEscaped(std::u16string& out, const char16_t* text, std::size_t count);
    void conversionError(std::u16string_view origin, VARTYPE vt);

    std::uint32_t errorCount_ = 0;
    bool escaped_ = true;
    std::u16string result_;
    // The array element last read, kept while its text is handed out.
    Variant element_;
    std::u16string escape_;
};

} // namespace zv
