#pragma once
// What the converter tests share: values to put into variants and arrays, a
// converter with the log pointed at a test folder, and an XML check.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "convert/WbemConverter.h"
#include "platform/Ole.h"
#include "support/ScopedTestLog.h"

namespace zv::test {

// A payload written down in a table; put() stores it into a variant or an
// array slot with the ownership rules of its type.
struct Value {
    VARTYPE vt = VT_EMPTY;
    std::int64_t integer = 0;
    double real = 0;
    std::u16string text;
    bool nullText = false;
};

Value i1(std::int8_t v);
Value ui1(std::uint8_t v);
Value i2(std::int16_t v);
Value ui2(std::uint16_t v);
Value i4(std::int32_t v);
Value ui4(std::uint32_t v);
Value int32(std::int32_t v);
Value uint32(std::uint32_t v);
Value i8(std::int64_t v);
Value ui8(std::uint64_t v);
Value r4(float v);
Value r8(double v);
Value boolean(std::int16_t v);
Value bstr(std::u16string_view text);
Value nullBstr();
// A variant type with a zeroed payload.
Value typed(VARTYPE vt);

void put(VARIANT& variant, const Value& value);
// A one-dimensional array of elementType with lower bound 0 holding values,
// stored into variant as VT_ARRAY | variantElementType.
void putArray(VARIANT& variant, VARTYPE elementType, const std::vector<Value>& values);

// "[Error] ZvTarnwick.exe!origin| message" for each record of the log.
std::vector<std::u16string> recordsOf(const ScopedTestLog& log);
std::u16string errorRecord(std::u16string_view origin, std::u16string_view message);

// Whether xmllint reads the UTF-8 document as well-formed XML; with a DTD
// path, also valid against it. A missing xmllint fails the test.
bool xmlAccepts(const TempFolder& folder, std::u16string_view document, const std::string& dtd = {});

class ConvertTest : public ::testing::Test {
protected:
    // Texts as the document holds them, read back as wide text with its
    // line ends as line feeds: a value text escaped by the document stream,
    // and the INSTANCEPATH the document writer makes of a reference.
    std::u16string written(std::u16string_view text);
    std::u16string writtenReference(const VARIANT& value);

    ScopedTestLog log_;
    WbemConverter converter_;
};

} // namespace zv::test
