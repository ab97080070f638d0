/*
 * Feeds WMI object paths to the document writer as reference values and checks the INSTANCEPATH
 * markup, the error count and the log records that result. A table covers single readable and
 * unreadable paths, separate tests cover variants without text and validation against a DTD, and a
 * random round trip compares key values with what an XML parser reads back. Each path travels as a
 * BSTR through writtenReference(), which returns an empty text when no markup was written, so an
 * empty expectation stands for a rejected path.
 */
#include <filesystem>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "convert/ConvertTest.h"
#include "support/CaseName.h"
#include "support/CimDtd.h"
#include "support/CimXmlRead.h"
#include "support/XmlText.h"
#include "text/Utf.h"
#include "wbem/ObjectPath.h"
#include "wbem/live/ObjectPath.h"

namespace zv {
namespace {

using test::ConvertTest;
using test::errorRecord;

// Leaves INSTANCENAME open: the caller appends its bindings, if any, and then the closing tag. The
// arguments go in as they are, without escaping.
std::u16string header(std::u16string_view host, std::u16string_view nameSpace, std::u16string_view className) {
    return wformat(u"<NAMESPACEPATH><HOST>%ws</HOST><LOCALNAMESPACEPATH><NAMESPACE NAME=\"%ws\"/>"
                   u"</LOCALNAMESPACEPATH></NAMESPACEPATH><INSTANCENAME CLASSNAME=\"%ws\">",
                   host, nameSpace, className);
}

// The value must already be in its markup form, such as a&lt;b for the key value a<b, since
// nothing is escaped here.
std::u16string binding(std::u16string_view name, std::u16string_view value) {
    return wformat(u"<KEYBINDING NAME=\"%ws\"><KEYVALUE VALUETYPE=\"string\">%ws</KEYVALUE></KEYBINDING>", name,
                   value);
}

// Has to stand above the case table, which copies it during start-up; objects in one source file
// are initialised in the order of their definition.
const std::u16string kExamplePath = u"\\\\NODE1\\root\\cimv2:Sample_Disk.Drive=\"C:\",Label=\"a&b\"";
const std::u16string kExampleMarkup =
    u"<NAMESPACEPATH><HOST>NODE1</HOST><LOCALNAMESPACEPATH><NAMESPACE NAME=\"root\\cimv2\"/></LOCALNAMESPACEPATH>"
    u"</NAMESPACEPATH><INSTANCENAME CLASSNAME=\"Sample_Disk\"><KEYBINDING NAME=\"Drive\"><KEYVALUE "
    u"VALUETYPE=\"string\">C:</KEYVALUE></KEYBINDING><KEYBINDING NAME=\"Label\"><KEYVALUE "
    u"VALUETYPE=\"string\">a&amp;b</KEYVALUE></KEYBINDING></INSTANCENAME>";

// The 8 is VT_BSTR, the type of the variant that carried the path, and not a code for what is
// wrong with it.
const std::u16string kPathFormatError =
    errorRecord(u"WbemConverter::convertReference", u"Conversion Error (path format), type=8");

struct PathCase {
    std::string name;
    std::u16string path;
    std::u16string expected; // empty: the path cannot be read
};

// Found by GoogleTest through the parameter's namespace; without it a failing case would be
// printed as raw bytes.
void PrintTo(const PathCase& c, std::ostream* os) {
    *os << c.name;
}

// EndsAtZero passes its length, 14 characters of path, the zero and 6 more, 21 in all, because a
// constructor without a length would stop at the zero itself. In EscapedMarkBeforeComma the
// backslash keeps the quotation mark and the comma after it inside the value, so A is x",y and B
// still follows; in EscapedClosingMark the same rule swallows the last mark and the value has no
// end. Markup characters are escaped in key values, but the rows for host, namespace, class and
// key name show that there they make the path unreadable.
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
    // Values as the service writes them: escapes in quoted values, numbers
    // without quotation marks, and singletons without keys.
    {"EscapedQuotationMarks", u"\\\\h\\ns:C.Name=\"D \\\"q\\\"\"",
     header(u"h", u"ns", u"C") + binding(u"Name", u"D \"q\"") + u"</INSTANCENAME>"},
    {"EscapedBackslashes", u"\\\\h\\ns:C.Path=\"c:\\\\dir\\\\\",Id=\"1\"",
     header(u"h", u"ns", u"C") + binding(u"Path", u"c:\\dir\\") + binding(u"Id", u"1") + u"</INSTANCENAME>"},
    {"EscapedMarkBeforeComma", u"\\\\h\\ns:C.A=\"x\\\",y\",B=\"2\"",
     header(u"h", u"ns", u"C") + binding(u"A", u"x\",y") + binding(u"B", u"2") + u"</INSTANCENAME>"},
    {"LoneBackslashStandsForItself", u"\\\\h\\ns:C.A=\"a\\b\"",
     header(u"h", u"ns", u"C") + binding(u"A", u"a\\b") + u"</INSTANCENAME>"},
    {"ReturnInValue", u"\\\\h\\ns:C.A=\"a\rb\"",
     header(u"h", u"ns", u"C") + binding(u"A", u"a&#13;b") + u"</INSTANCENAME>"},
    {"UnquotedNumber", u"\\\\h\\ns:C.Id=3", header(u"h", u"ns", u"C") + binding(u"Id", u"3") + u"</INSTANCENAME>"},
    {"UnquotedLongerNumber", u"\\\\h\\ns:C.Id=35", header(u"h", u"ns", u"C") + binding(u"Id", u"35") + u"</INSTANCENAME>"},
    {"UnquotedThenQuoted", u"\\\\h\\ns:C.Id=5,Name=\"a<b\"",
     header(u"h", u"ns", u"C") + binding(u"Id", u"5") + binding(u"Name", u"a&lt;b") + u"</INSTANCENAME>"},
    {"QuotedThenUnquoted", u"\\\\h\\ns:C.Name=\"a\",Id=-7",
     header(u"h", u"ns", u"C") + binding(u"Name", u"a") + binding(u"Id", u"-7") + u"</INSTANCENAME>"},
    {"Singleton", u"\\\\h\\ns:C=@", header(u"h", u"ns", u"C") + u"</INSTANCENAME>"},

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
    {"SingletonWithMore", u"\\\\h\\ns:C=@x", {}},
    {"SingletonWithoutAt", u"\\\\h\\ns:C=", {}},
    {"UnterminatedQuotedValue", u"\\\\h\\ns:C.A=\"abc", {}},
    {"EscapedClosingMark", u"\\\\h\\ns:C.A=\"abc\\\"", {}},
    {"EmptyUnquotedValue", u"\\\\h\\ns:C.A=,B=\"1\"", {}},
    {"TextAfterClosingMark", u"\\\\h\\ns:C.K=\"v\"x", {}},
    {"TrailingComma", u"\\\\h\\ns:C.K=\"v\",", {}},
    {"KeyWithoutName", u"\\\\h\\ns:C.=\"v\"", {}},
    {"KeyWithoutEquals", u"\\\\h\\ns:C.Key", {}},
    {"EqualsLast", u"\\\\h\\ns:C.Key=", {}},
    {"SecondKeyWithoutEquals", u"\\\\h\\ns:C.A=\"1\",B", {}},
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
    EXPECT_EQ(writtenReference(*value), c.expected);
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
    EXPECT_EQ(writtenReference(*number), u"");
    // Empty and null references have no value, and are no error.
    Variant empty;
    EXPECT_EQ(writtenReference(*empty), u"");
    Variant null;
    null->vt = VT_NULL;
    EXPECT_EQ(writtenReference(*null), u"");
    Variant noText;
    test::put(*noText.get(), test::nullBstr());
    EXPECT_EQ(writtenReference(*noText), u"");
    // Two of the four references are errors: the number, which is not text, and the BSTR whose
    // pointer is null, which is treated as a path that cannot be read. The records keep the order
    // of the calls.
    EXPECT_EQ(converter_.errorCount(), 2u);
    EXPECT_EQ(test::recordsOf(log_),
              (std::vector<std::u16string>{
                  errorRecord(u"WbemConverter::convertReference", u"Conversion Error (no data), type=3"),
                  kPathFormatError}));
}

TEST_F(ConvertTest, ReferenceMarkupIsValidInAnInstancePath) {
    Variant value;
    // The values hold markup characters, a comma inside quotes and U+0002, which XML 1.0 does not
    // allow even as a character reference, so the parser would refuse it if it were not mended.
    test::put(*value.get(), test::bstr(u"\\\\h\\root\\cimv2:C.A=\"<&>\",B=\"x,y\",C=\"\u0002\""));
    const std::u16string markup = writtenReference(*value);
    ASSERT_FALSE(markup.empty());
    const std::string dtd = test::cimDtdPath();
    // Checked on its own so that an absent DTD is not mistaken for invalid markup, since xmllint
    // fails in both cases.
    ASSERT_TRUE(std::filesystem::exists(dtd)) << dtd << " is missing (../shared/cim beside the checkout)";
    EXPECT_TRUE(xmlAccepts(log_.folder(), u"<INSTANCEPATH>" + markup + u"</INSTANCEPATH>", dtd));
}

// A path the service builds from any key values comes back, through the
// markup and a real XML parser, with exactly those values.
TEST_F(ConvertTest, KeyValuesSurviveTheRoundTripThroughTheService) {
    const std::u16string pool[] = {u"a", u"Z", u"0", u" ", u"\"", u"\\", u",", u"=", u".", u":", u"@", u"<", u">", u"&",
                                   u"'", u"\r", u"\n", u"\t", u"\r\n", u"]]>", u"\u00e9", u"\u4e2d", u"\U0001F600",
                                   u"\\\"", u"&amp;", u"&#13;", u"\u0001", u"\uFFFE", std::u16string(1, 0xD800),
                                   std::u16string(1, 0xDC80)};
    // A fixed seed and a plain remainder give the same keys on every run and with every standard
    // library; the standard distributions do not promise that.
    std::mt19937 random(12);
    const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    for (int round = 0; round < 400; ++round) {
        std::vector<std::pair<std::u16string, std::u16string>> keys;
        const std::size_t count = 1 + pick(4);
        for (std::size_t k = 0; k < count; ++k) {
            std::u16string value;
            for (std::size_t n = pick(12); n > 0; --n)
                value += pool[pick(std::size(pool))];
            // With at most four keys the names run from KeyA to KeyD and are distinct, and their
            // order is compared below.
            keys.emplace_back(u"Key" + std::u16string(1, static_cast<char16_t>(u'A' + k)), value);
        }
        // The path comes from wbem::live::objectPath() and absoluteReference(), so this checks
        // that their quoting and the converter's reading agree.
        const std::u16string path = wbem::absoluteReference(u"HOST", wbem::live::objectPath(u"Zv_Class", keys));
        Variant value;
        test::put(*value.get(), test::bstr(path));
        const std::string markup = toUtf8(writtenReference(*value));
        ASSERT_FALSE(markup.empty()) << toUtf8(path);
        bool ok = false;
        const auto bindings = test::readKeyBindings(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><INSTANCEPATH>" + markup + "</INSTANCEPATH>", ok);
        ASSERT_TRUE(ok) << markup;
        // Guards the indexing of bindings in the loop below.
        ASSERT_EQ(bindings.size(), keys.size()) << markup;
        for (std::size_t k = 0; k < keys.size(); ++k) {
            EXPECT_EQ(bindings[k].first, toUtf8(keys[k].first));
            // The expectation goes through asXmlReadsIt() because some pool entries, such as
            // U+0001, cannot come back from XML unchanged.
            EXPECT_EQ(bindings[k].second, toUtf8(test::asXmlReadsIt(keys[k].second))) << toUtf8(path);
        }
    }
    EXPECT_EQ(converter_.errorCount(), 0u);
}

} // namespace
} // namespace zv
