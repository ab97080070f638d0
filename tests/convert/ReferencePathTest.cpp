#include <filesystem>
#include <ostream>
#include <string>

#include "convert/ConvertFixture.h"
#include "support/CaseName.h"
#include "support/CimDtd.h"

namespace zv {
namespace {

using test::ConvertTest;
using test::errorRecord;

std::u16string header(std::u16string_view host, std::u16string_view nameSpace, std::u16string_view className) {
    return wformat(u"<NAMESPACEPATH><HOST>%ws</HOST><LOCALNAMESPACEPATH><NAMESPACE NAME=\"%ws\"/>"
                   u"</LOCALNAMESPACEPATH></NAMESPACEPATH><INSTANCENAME CLASSNAME=\"%ws\">",
                   host, nameSpace, className);
}

std::u16string binding(std::u16string_view name, std::u16string_view value) {
    return wformat(u"<KEYBINDING NAME=\"%ws\"><KEYVALUE VALUETYPE=\"string\">%ws</KEYVALUE></KEYBINDING>", name,
                   value);
}

const std::u16string kExamplePath = u"\\\\NODE1\\root\\cimv2:Sample_Disk.Drive=\"C:\",Label=\"a&b\"";
const std::u16string kExampleMarkup =
    u"<NAMESPACEPATH><HOST>NODE1</HOST><LOCALNAMESPACEPATH><NAMESPACE NAME=\"root\\cimv2\"/></LOCALNAMESPACEPATH>"
    u"</NAMESPACEPATH><INSTANCENAME CLASSNAME=\"Sample_Disk\"><KEYBINDING NAME=\"Drive\"><KEYVALUE "
    u"VALUETYPE=\"string\">C:</KEYVALUE></KEYBINDING><KEYBINDING NAME=\"Label\"><KEYVALUE "
    u"VALUETYPE=\"string\">a&amp;b</KEYVALUE></KEYBINDING></INSTANCENAME>";

const std::u16string kPathFormatError =
    errorRecord(u"WbemConverter::convertReference", u"Conversion Error (path format), type=8");

struct PathCase {
    std::string name;
    std::u16string path;
    std::u16string expected; // empty: the path cannot be read
};

void PrintTo(const PathCase& c, std::ostream* os) {
    *os << c.name;
}

const PathCase kPathCases[] = {
    {"Example", kExamplePath, kExampleMarkup},
    {"DotHost", u"\\\\.\\root\\cimv2:Sample_Disk.Drive=\"C:\"",
     header(u".", u"root\\cimv2", u"Sample_Disk") + binding(u"Drive", u"C:") + u"</INSTANCENAME>"},
    {"KeyValueEscaped", u"\\\\h\\ns:C.K=\"<a & b>\"", header(u"h", u"ns", u"C") + binding(u"K", u"&lt;a &amp; b&gt;") + u"</INSTANCENAME>"},
    {"KeyValueForbiddenMended", u"\\\\h\\ns:C.K=\"a\u0001b\"", header(u"h", u"ns", u"C") + binding(u"K", u"a\uFFFDb") + u"</INSTANCENAME>"},
    {"KeyValueWithApostrophe", u"\\\\h\\ns:C.K=\"it's\"", header(u"h", u"ns", u"C") + binding(u"K", u"it's") + u"</INSTANCENAME>"},
    {"CommaInsideQuotedValue", u"\\\\h\\ns:C.Name=\"a,b\",Id=\"1\"",
     header(u"h", u"ns", u"C") + binding(u"Name", u"a,b") + binding(u"Id", u"1") + u"</INSTANCENAME>"},
    {"NamesUnchanged", u"\\\\my-host.example\\root\\Deep\\ns_2:Zv_Class9.Key_A=\"1\"",
     header(u"my-host.example", u"root\\Deep\\ns_2", u"Zv_Class9") + binding(u"Key_A", u"1") + u"</INSTANCENAME>"},
    {"EmptyQuotedValue", u"\\\\h\\ns:C.K=\"\"", header(u"h", u"ns", u"C") + binding(u"K", u"") + u"</INSTANCENAME>"},
    {"NoKeysAfterPeriod", u"\\\\h\\ns:C.", header(u"h", u"ns", u"C") + u"</INSTANCENAME>"},
    {"EndsAtZero", std::u16string(u"\\\\h\\ns:C.K=\"v\"\0,X=\"y\"", 21), header(u"h", u"ns", u"C") + binding(u"K", u"v") + u"</INSTANCENAME>"},
    // Unquoted values: the character after '=' is taken for the opening mark
    // and the value runs to the end.
    {"UnquotedShortValue", u"\\\\h\\ns:C.Id=3", header(u"h", u"ns", u"C") + binding(u"Id", u"") + u"</INSTANCENAME>"},
    {"UnquotedLongerValue", u"\\\\h\\ns:C.Id=35", header(u"h", u"ns", u"C") + binding(u"Id", u"5") + u"</INSTANCENAME>"},
    {"OneCharacterAfterClosingMark", u"\\\\h\\ns:C.K=\"v\"x", header(u"h", u"ns", u"C") + binding(u"K", u"v") + u"</INSTANCENAME>"},

    // Paths that cannot be read.
    {"RelativeWithNamespace", u"root\\cimv2:Sample_Disk.Drive=\"C:\"", {}},
    {"RelativeClassOnly", u"Sample_Disk.Drive=\"C:\"", {}},
    {"EmptyText", u"", {}},
    {"OneBackslash", u"\\", {}},
    {"OneBackslashThenText", u"\\h\\ns:C.K=\"v\"", {}},
    {"TwoBackslashesOnly", u"\\\\", {}},
    {"NoBackslashAfterHost", u"\\\\host", {}},
    {"NoColonAfterNamespace", u"\\\\h\\root\\cimv2", {}},
    {"ClassPath", u"\\\\h\\ns:C", {}},
    {"SingletonPath", u"\\\\h\\ns:C=@", {}},
    {"KeyWithoutEquals", u"\\\\h\\ns:C.Key", {}},
    {"EqualsLast", u"\\\\h\\ns:C.Key=", {}},
    {"SecondKeyWithoutEquals", u"\\\\h\\ns:C.A=\"1\",B", {}},
    {"EscapedQuotationMark", u"\\\\h\\ns:C.Name=\"a\\\"b\"", {}},
    {"MarkupInHost", u"\\\\h<x>\\ns:C.K=\"v\"", {}},
    {"AmpersandInNamespace", u"\\\\h\\n&s:C.K=\"v\"", {}},
    {"QuoteInClass", u"\\\\h\\ns:C\"x.K=\"v\"", {}},
    {"QuoteInKeyName", u"\\\\h\\ns:C.K\"=\"v\"", {}},
    {"ControlInKeyName", u"\\\\h\\ns:C.K\u0001=\"v\"", {}},
};

class ReferencePathTest : public ConvertTest, public ::testing::WithParamInterface<PathCase> {};

TEST_P(ReferencePathTest, GivesTheMarkupOrThePathFormatError) {
    const PathCase& c = GetParam();
    Variant value;
    test::put(*value.get(), test::bstr(c.path));
    EXPECT_EQ(std::u16string(converter_.convertValue(CIM_REFERENCE, *value)), c.expected);
    const std::vector<std::u16string> records = test::recordsOf(log_);
    if (c.expected.empty()) {
        EXPECT_EQ(converter_.errorCount(), 1u);
        EXPECT_EQ(records, std::vector<std::u16string>{kPathFormatError});
    } else {
        EXPECT_EQ(converter_.errorCount(), 0u);
        EXPECT_TRUE(records.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, ReferencePathTest, ::testing::ValuesIn(kPathCases), test::CaseName{});

TEST_F(ConvertTest, ReferenceThatIsNotTextHasNoData) {
    Variant number;
    test::put(*number.get(), test::i4(5));
    EXPECT_EQ(converter_.convertValue(CIM_REFERENCE, *number), u"");
    Variant empty;
    EXPECT_EQ(converter_.convertValue(CIM_REFERENCE, *empty), u"");
    // Null references are no error.
    Variant null;
    null->vt = VT_NULL;
    EXPECT_EQ(converter_.convertValue(CIM_REFERENCE, *null), u"");
    Variant noText;
    test::put(*noText.get(), test::nullBstr());
    EXPECT_EQ(converter_.convertValue(CIM_REFERENCE, *noText), u"");
    EXPECT_EQ(converter_.errorCount(), 3u);
    EXPECT_EQ(test::recordsOf(log_),
              (std::vector<std::u16string>{
                  errorRecord(u"WbemConverter::convertReference", u"Conversion Error (no data), type=3"),
                  errorRecord(u"WbemConverter::convertReference", u"Conversion Error (no data), type=0"),
                  kPathFormatError}));
}

TEST_F(ConvertTest, ReferenceMarkupIsValidInAnInstancePath) {
    Variant value;
    test::put(*value.get(), test::bstr(u"\\\\h\\root\\cimv2:C.A=\"<&>\",B=\"x,y\",C=\"\u0002\""));
    const std::u16string markup(converter_.convertValue(CIM_REFERENCE, *value));
    ASSERT_FALSE(markup.empty());
    const std::string dtd = test::cimDtdPath();
    ASSERT_TRUE(std::filesystem::exists(dtd)) << dtd << " is missing (../shared/cim beside the checkout)";
    EXPECT_TRUE(xmlAccepts(log_.folder(), u"<INSTANCEPATH>" + markup + u"</INSTANCEPATH>", dtd));
}

} // namespace
} // namespace zv
