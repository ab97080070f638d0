/*
 * Turns literals into typed values, moves those values into VARIANTs and SAFEARRAYs, and reads
 * back what the converter and document classes write to disk. A builder fills a Value, put() or
 * putArray() places it in a variant, and written() or writtenReference() sends the outcome through
 * a real document file and returns the text. Each of those documents gets a new name in the log's
 * folder, and the stream or writer is closed before its file is read. Helpers that hit a failure
 * report it to the running test and may still return an empty result.
 */
#include "convert/ConvertTest.h"

#include <filesystem>
#include <string>

#include "document/DocumentStream.h"
#include "document/DocumentWriter.h"

#include "support/Files.h"
#include "support/LogRecords.h"
#include "support/RunProcess.h"
#include "text/Utf.h"

namespace zv::test {

namespace {

Value integer(VARTYPE vt, std::int64_t v) {
    Value value;
    value.vt = vt;
    value.integer = v;
    return value;
}

Value real(VARTYPE vt, double v) {
    Value value;
    value.vt = vt;
    value.real = v;
    return value;
}

// Writes the payload where the element or variant keeps it.
void store(const Value& value, VARIANT& into) {
    switch (value.vt) {
    case VT_I1:
        into.cVal = static_cast<std::int8_t>(value.integer);
        break;
    case VT_UI1:
        into.bVal = static_cast<std::uint8_t>(value.integer);
        break;
    // VT_BOOL shares the 16-bit slot, so a boolean keeps its exact number: boolean(1) arrives as 1
    // and is not turned into -1.
    case VT_I2:
    case VT_BOOL:
        into.iVal = static_cast<std::int16_t>(value.integer);
        break;
    case VT_UI2:
        into.uiVal = static_cast<std::uint16_t>(value.integer);
        break;
    case VT_I4:
    case VT_INT:
        into.lVal = static_cast<std::int32_t>(value.integer);
        break;
    case VT_UI4:
    case VT_UINT:
        into.ulVal = static_cast<std::uint32_t>(value.integer);
        break;
    case VT_I8:
        into.llVal = value.integer;
        break;
    case VT_UI8:
        into.ullVal = static_cast<std::uint64_t>(value.integer);
        break;
    case VT_R4:
        into.fltVal = static_cast<float>(value.real);
        break;
    case VT_R8:
        into.dblVal = value.real;
        break;
    // Types such as VT_UNKNOWN or VT_DATE carry no payload here; the variant then gets its type
    // tag from put() and nothing else.
    default:
        break;
    }
}

} // namespace

Value i1(std::int8_t v) { return integer(VT_I1, v); }
Value ui1(std::uint8_t v) { return integer(VT_UI1, v); }
Value i2(std::int16_t v) { return integer(VT_I2, v); }
Value ui2(std::uint16_t v) { return integer(VT_UI2, v); }
Value i4(std::int32_t v) { return integer(VT_I4, v); }
Value ui4(std::uint32_t v) { return integer(VT_UI4, v); }
Value int32(std::int32_t v) { return integer(VT_INT, v); }
Value uint32(std::uint32_t v) { return integer(VT_UINT, v); }
Value i8(std::int64_t v) { return integer(VT_I8, v); }
// The largest value, 18446744073709551615, is held as -1 in the signed field; store() casts it
// back to the same 64 bits.
Value ui8(std::uint64_t v) { return integer(VT_UI8, static_cast<std::int64_t>(v)); }
Value r4(float v) { return real(VT_R4, static_cast<double>(v)); }
Value r8(double v) { return real(VT_R8, v); }
Value boolean(std::int16_t v) { return integer(VT_BOOL, v); }

Value bstr(std::u16string_view text) {
    Value value;
    value.vt = VT_BSTR;
    value.text.assign(text);
    return value;
}

Value nullBstr() {
    Value value;
    value.vt = VT_BSTR;
    value.nullText = true;
    return value;
}

Value typed(VARTYPE vt) {
    Value value;
    value.vt = vt;
    return value;
}

void put(VARIANT& variant, const Value& value) {
    // Clearing must come first: VariantClear() frees by the old type tag, which is overwritten
    // right after.
    VariantClear(&variant);
    variant.vt = value.vt;
    // detach() gives the string up to the variant, so a later VariantClear() frees it. A null text
    // stays a null pointer, which differs from an allocated string of length zero.
    if (value.vt == VT_BSTR)
        variant.bstrVal = value.nullText ? nullptr : ComString(value.text).detach();
    else
        store(value, variant);
}

// An ASSERT in here ends this helper but not the calling test, and the variant is then still
// VT_EMPTY because its type and array are set last.
void putArray(VARIANT& variant, VARTYPE elementType, const std::vector<Value>& values) {
    VariantClear(&variant);
    SAFEARRAY* array = SafeArrayCreateVector(elementType, 0, static_cast<ULONG>(values.size()));
    ASSERT_NE(array, nullptr);
    for (std::size_t i = 0; i < values.size(); ++i) {
        LONG index = static_cast<LONG>(i);
        const Value& value = values[i];
        HRESULT hr = S_OK;
        if (elementType == VT_BSTR) {
            // The system copies a COM string by its length prefix, so only a real one will do.
            ComString text(value.text);
            hr = SafeArrayPutElement(array, &index, value.nullText ? nullptr : text.get());
        } else if (elementType == VT_UNKNOWN || elementType == VT_DISPATCH) {
            // Interface arrays hold null pointers whatever the values say; here the values only
            // set the number of elements.
            hr = SafeArrayPutElement(array, &index, nullptr);
        } else if (elementType == VT_VARIANT) {
            Variant element;
            put(*element.get(), value);
            // SafeArrayPutElement() copies the variant with its string, so element can free its
            // own at the end of the scope.
            hr = SafeArrayPutElement(array, &index, element.get());
        } else {
            VARIANT slot;
            VariantInit(&slot);
            store(value, slot);
            // The members of the variant's union share one address, so &slot.llVal points at the
            // payload whatever its width, and the array copies as many bytes as its element type
            // has.
            hr = SafeArrayPutElement(array, &index, &slot.llVal);
        }
        ASSERT_EQ(hr, S_OK);
    }
    variant.vt = static_cast<VARTYPE>(VT_ARRAY | elementType);
    variant.parray = array;
}

std::vector<std::u16string> recordsOf(const ScopedTestLog& log) {
    std::vector<std::u16string> texts;
    for (const LogRecord& record : parseLogRecords(log.text()))
        texts.push_back(record.withoutStamp());
    return texts;
}

std::u16string errorRecord(std::u16string_view origin, std::u16string_view message) {
    std::u16string text(u"[Error] ZvTarnwick.exe!");
    text.append(origin).append(u"| ").append(message);
    return text;
}

bool xmlAccepts(const TempFolder& folder, std::u16string_view document, const std::string& dtd) {
    const std::string xmllint = "/usr/bin/xmllint";
    if (!std::filesystem::exists(xmllint)) {
        ADD_FAILURE() << "xmllint is not installed (package libxml2-utils)";
        return false;
    }
    const std::string path = folder.file("document.xml");
    writeBytes(path, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + toUtf8(document) + "\n");
    std::vector<std::string> argv{xmllint, "--noout", "--nonet"};
    if (!dtd.empty()) {
        argv.push_back("--dtdvalid");
        argv.push_back(dtd);
    }
    argv.push_back(path);
    return runProcess(argv).exitCode == 0;
}

namespace {

std::u16string documentText(const std::string& path) {
    std::string bytes = readBytes(path);
    // A file shorter than three bytes compares unequal as well, so it ends here too.
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") != 0) {
        ADD_FAILURE() << "no byte-order mark";
        return {};
    }
    std::string lines;
    // Drops a return only when a line feed follows: "a\r\nb" becomes "a\nb", while the lone return
    // in "a\rb" stays visible to the test.
    for (std::size_t i = 3; i < bytes.size(); ++i)
        if (bytes[i] != '\r' || i + 1 >= bytes.size() || bytes[i + 1] != '\n')
            lines.push_back(bytes[i]);
    return fromUtf8(lines);
}

std::string nextDocumentName() {
    static int count = 0;
    return "written-" + std::to_string(++count) + ".xml";
}

} // namespace

std::u16string ConvertTest::written(std::u16string_view text) {
    const std::string path = log_.folder().file(nextDocumentName());
    DocumentStream stream;
    EXPECT_EQ(stream.open(fromUtf8(path)), 0u);
    stream.writeEscaped(text);
    EXPECT_EQ(stream.close(), 0u);
    return documentText(path);
}

std::u16string ConvertTest::writtenReference(const VARIANT& value) {
    const std::string path = log_.folder().file(nextDocumentName());
    DocumentWriter writer;
    EXPECT_EQ(writer.open(fromUtf8(path)), 0u);
    writer.writeProperty(converter_, u"R", value, CIM_REFERENCE, false);
    EXPECT_EQ(writer.close(), 0u);
    const std::u16string text = documentText(path);
    constexpr std::u16string_view open = u"<INSTANCEPATH>";
    const std::size_t begin = text.find(open);
    const std::size_t end = text.find(u"</INSTANCEPATH>");
    // A null reference has none.
    if (begin == std::u16string::npos || end == std::u16string::npos)
        return {};
    // Cuts out the text between the tags: with the opening tag of 14 characters at 10 and the
    // closing tag at 30, it takes 30 - 10 - 14 = 6 characters from position 24.
    return text.substr(begin + open.size(), end - begin - open.size());
}

} // namespace zv::test
