// The fixture service of the Windows tests replays what the embedded
// service answers for the fixture classes: this test writes that down and
// holds the kept copy to it, so that both systems capture the same fixture.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "capture/DocumentText.h"
#include "platform/System.h"
#include "support/Files.h"
#include "text/Utf.h"
#include "wbem/ServiceSession.h"

namespace zv::wbem {
namespace {

// Stands for the machine's name in the kept file, so that the file is the same wherever it is
// written.
constexpr std::string_view kHostMark = "{HOST}";

// Lower case, without prefix or padding. 64 bits need at most 16 digits, which fit the buffer with
// the closing zero.
std::string hex(std::uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(value));
    return text;
}

// One token: '"' then the text with blanks, line breaks and backslashes
// escaped, the machine's name replaced by the mark.
std::string textToken(std::u16string_view text, const std::string& host) {
    std::string bytes = toUtf8(text);
    // An empty name would match at every position and never let the loop end. The search resumes
    // behind the inserted mark, so a machine called HOST is not found again inside {HOST}.
    if (!host.empty())
        for (std::size_t at = bytes.find(host); at != std::string::npos; at = bytes.find(host, at + kHostMark.size()))
            bytes.replace(at, host.size(), kHostMark);
    // There is no closing quote: a blank ends the token, which is why blanks inside the text
    // become \s. An empty text is a lone quote and stays distinct from the "-" of a null value.
    std::string token = "\"";
    for (const char c : bytes) {
        switch (c) {
        case '\\': token += "\\\\"; break;
        case ' ': token += "\\s"; break;
        case '\t': token += "\\t"; break;
        case '\n': token += "\\n"; break;
        case '\r': token += "\\r"; break;
        default: token.push_back(c);
        }
    }
    return token;
}

// payload points at the value itself, or at the pointer for VT_BSTR, and must hold as many bytes
// as the type reads.
std::string scalarToken(VARTYPE type, const void* payload, const std::string& host) {
    switch (type) {
    case VT_I2: {
        std::int16_t v;
        std::memcpy(&v, payload, sizeof v);
        return std::to_string(v);
    }
    case VT_UI1: {
        std::uint8_t v;
        std::memcpy(&v, payload, sizeof v);
        return std::to_string(v);
    }
    case VT_I4: {
        std::int32_t v;
        std::memcpy(&v, payload, sizeof v);
        return std::to_string(v);
    }
    // VARIANT_TRUE is -1, so true is written as "-1".
    case VT_BOOL: {
        VARIANT_BOOL v;
        std::memcpy(&v, payload, sizeof v);
        return std::to_string(v);
    }
    // Floating point goes out as its bit pattern, which loses nothing to rounding: 1.0f becomes
    // 3f800000.
    case VT_R4: {
        std::uint32_t bits;
        std::memcpy(&bits, payload, sizeof bits);
        return hex(bits);
    }
    case VT_R8: {
        std::uint64_t bits;
        std::memcpy(&bits, payload, sizeof bits);
        return hex(bits);
    }
    case VT_BSTR: {
        BSTR text;
        std::memcpy(&text, payload, sizeof text);
        // A null BSTR counts as an empty string.
        return textToken(text == nullptr ? std::u16string_view() : std::u16string_view(text, SysStringLen(text)), host);
    }
    case VT_UNKNOWN:
        // An embedded object; the capture never looks inside it.
        return "*";
    default:
        return "?";
    }
}

// An array becomes its element count followed by the elements: the values 5 and 7 give "2 5 7".
std::string valueToken(const VARIANT& value, const std::string& host) {
    // Both kinds share one token; replay writes vt in front of it, which keeps them apart.
    if (value.vt == VT_EMPTY || value.vt == VT_NULL)
        return "-";
    // The payload members of a VARIANT share one address, so that of iVal serves for each scalar
    // type.
    if ((value.vt & VT_ARRAY) == 0)
        return scalarToken(value.vt, &value.iVal, host);
    const auto element = static_cast<VARTYPE>(value.vt & ~VT_ARRAY);
    // If the bound cannot be read, -1 remains: the count is then 0 and the loop does not run, as
    // for an empty array.
    LONG upper = -1;
    SafeArrayGetUBound(value.parray, 1, &upper);
    std::string token = std::to_string(upper + 1);
    for (LONG i = 0; i <= upper; ++i) {
        Variant copy;
        LONG index = i;
        // Every element kind fits in a VARIANT's payload.
        if (element == VT_BSTR || element == VT_UNKNOWN) {
            // SafeArrayGetElement hands out a copy of a string and an added reference to an
            // object, so the slot is freed or released once its token is made.
            void* slot = nullptr;
            SafeArrayGetElement(value.parray, &index, &slot);
            token += " " + scalarToken(element, &slot, host);
            if (element == VT_BSTR)
                SysFreeString(static_cast<BSTR>(slot));
            else if (slot != nullptr)
                static_cast<IUnknown*>(slot)->Release();
        } else {
            // Eight bytes hold the widest numeric element; scalarToken reads only the leading
            // bytes its type needs.
            std::uint64_t slot = 0;
            SafeArrayGetElement(value.parray, &index, &slot);
            token += " " + scalarToken(element, &slot, host);
        }
    }
    return token;
}

// What the service answers for "select * from <name>", object by object.
std::string replay(ServiceSession& session, std::u16string_view name, const std::string& host) {
    std::string out;
    ComPtr<IEnumWbemClassObject> enumerator;
    const HRESULT hr = session.query(u"select * from " + std::u16string(name), enumerator);
    // The cast to 32 bits stops sign extension: WBEM_E_INVALID_CLASS prints as 80041010, not
    // ffffffff80041010.
    out += "Q " + toUtf8(name) + " " + hex(static_cast<std::uint32_t>(hr)) + " " + (enumerator ? "1" : "0") + "\n";
    if (!enumerator)
        return out;
    for (;;) {
        ComPtr<IWbemClassObject> object;
        ULONG returned = 0;
        const HRESULT next = enumerator->Next(WBEM_INFINITE, 1, object.out(), &returned);
        // The closing status is recorded as well, so the normal end of a result is the line "N 1".
        if (next != WBEM_S_NO_ERROR || returned != 1) {
            out += "N " + hex(static_cast<std::uint32_t>(next)) + "\n";
            return out;
        }
        out += "O\n";
        // Starts the property walk from the first property; the Next calls below depend on it.
        object->BeginEnumeration(0);
        for (;;) {
            ComString propertyName;
            Variant value;
            CIMTYPE type = 0;
            const HRESULT step = object->Next(0, propertyName.out(), value.out(), &type, nullptr);
            if (step != WBEM_S_NO_ERROR || !propertyName) {
                out += ". " + hex(static_cast<std::uint32_t>(step)) + "\n";
                break;
            }
            // Name, CIM type, variant type, value: a sint32 called X holding 5 gives "P X 3 3 5".
            out += "P " + toUtf8(propertyName.view()) + " " + std::to_string(type) + " " + std::to_string(value->vt) +
                   " " + valueToken(*value, host) + "\n";
        }
        object->EndEnumeration();
    }
}

TEST(WindowsFixtureData, IsWhatTheEmbeddedServiceAnswersForTheFixtureClasses) {
    ServiceSession session;
    ASSERT_TRUE(session.connect());
    std::u16string host;
    ASSERT_EQ(platform::computerName(host), 0u);
    std::string data = "# Written by WindowsFixtureData from the embedded service; ZV_WRITE_EXPECTED=1 renews it.\n";
    // The order of the names is the order of the kept file. The last class does not exist and
    // leaves just a Q line with its error and a 0.
    for (const std::u16string_view name : {fixtures::kAllTypes, fixtures::kBase, fixtures::kDerived, fixtures::kLeaf,
                                           fixtures::kEmpty, fixtures::kUnprovided, fixtures::kGenerated,
                                           std::u16string_view(u"Fixture_NoSuchClass")})
        data += replay(session, name, toUtf8(host));
    const std::string kept = std::string(ZV_SOURCE_DIR) + "/tests/win32/fixture/FixtureData.txt";
    // In writing mode the file is replaced before it is read back, so the comparison tests the
    // answers against older data only in a normal run.
    if (test::writingExpected())
        test::writeBytes(kept, data);
    EXPECT_EQ(data, test::readBytes(kept)) << "compare with " << kept;
}

} // namespace
} // namespace zv::wbem
