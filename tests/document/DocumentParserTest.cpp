// Documents read back one instance at a time: the golden documents agree
// with what libxml2 reads from them however the bytes are cut, hostile
// values come back exactly, and what is not one of our documents (entities
// of its own, foreign markup, a cut-off end) is refused.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "document/DocumentParser.h"
#include "reader/SnapshotDocuments.h"
#include "support/CaseName.h"
#include "support/CimXmlRead.h"
#include "support/Files.h"
#include "text/Utf.h"

namespace zv::document {
namespace {

// What the parser handed on, copied out of the reused instance.
std::vector<ParsedInstance> parseInChunks(const std::string& bytes, std::size_t chunk, bool& ok,
                                          std::string* error = nullptr) {
    std::vector<ParsedInstance> out;
    DocumentParser parser([&](const ParsedInstance& instance) {
        out.push_back(instance);
        return true;
    });
    ok = true;
    // Stops at the first piece that is refused. substr shortens the last piece to what is left,
    // and chunk must be above zero or the loop would not advance. Empty input feeds nothing and
    // leaves the verdict to finish.
    for (std::size_t at = 0; ok && at < bytes.size(); at += chunk)
        ok = parser.feed(std::string_view(bytes).substr(at, chunk));
    // Called only if every piece was accepted, so after a failed feed the message is still the one
    // from that feed.
    ok = ok && parser.finish();
    // The parser is local to this function, so its message has to be copied out before it goes.
    if (error != nullptr)
        *error = parser.error();
    return out;
}

std::string frame(const std::string& instances) {
    return test::cimDocument(instances);
}

// No path is passed, so a test that needs one adds a __PATH property.
std::string instance(const std::string& className, const std::string& properties) {
    return test::cimInstance(className, "", properties);
}

// The value goes into the markup as it stands, so the caller must escape it: &quot; passed here
// comes back from the parser as a plain quote.
std::string scalar(const std::string& name, const std::string& type, const std::string& value) {
    return test::cimProperty(name, type, value);
}

// Works in two steps: the document fed as one piece is compared with libxml2's reading, then that
// result is the measure for the same bytes fed in small pieces.
TEST(DocumentParser, GoldenDocumentsReadAsLibxml2ReadsThemInAnyChunking) {
    const std::filesystem::path folder = std::filesystem::path(ZV_SOURCE_DIR) / "tests/capture/expected";
    std::size_t documents = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        SCOPED_TRACE(entry.path().filename().string());
        const std::string bytes = test::readBytes(entry.path().string());
        bool libxmlOk = false;
        const std::vector<test::ReadInstance> expected = test::readCimInstances(bytes, libxmlOk);
        ASSERT_TRUE(libxmlOk);

        bool ok = false;
        const std::vector<ParsedInstance> whole = parseInChunks(bytes, bytes.size(), ok);
        ASSERT_TRUE(ok);
        ASSERT_EQ(whole.size(), expected.size());
        for (std::size_t i = 0; i < whole.size(); ++i) {
            const ParsedInstance& got = whole[i];
            EXPECT_EQ(toUtf8(got.className), expected[i].className);
            std::map<std::string, std::vector<std::string>> values;
            for (const ParsedProperty& p : got.properties) {
                // A single reference is compared further down by its key bindings, because
                // libxml2's side holds those and not the joined text.
                if (p.type == u"reference" && !p.array)
                    continue;
                // Creates the entry even if the property has no values, so a null or an empty
                // array is compared as an empty list and not passed over.
                std::vector<std::string>& texts = values[toUtf8(p.name)];
                for (const std::u16string& v : p.values)
                    texts.push_back(toUtf8(v));
                // A null has no value and a scalar that is not null has exactly one. An array that
                // is not null may hold any number, so its count is left to the comparison with
                // libxml2.
                if (p.null || !p.array) {
                    EXPECT_EQ(p.values.size(), p.null ? 0u : 1u) << toUtf8(p.name);
                }
            }
            // at() throws for a name libxml2 did not read, which fails the test, where operator[]
            // would quietly add an empty entry.
            for (auto& [name, texts] : values)
                EXPECT_EQ(texts, expected[i].values.at(name)) << name;
            // A reference comes back as "namespace:Class.Key="value",..." with the
            // key bindings libxml2 read, in their order.
            for (const auto& [name, bindings] : expected[i].references) {
                const auto p = std::find_if(got.properties.begin(), got.properties.end(),
                                            [&](const ParsedProperty& q) { return toUtf8(q.name) == name; });
                // Must be an ASSERT, since p is dereferenced right after it.
                ASSERT_NE(p, got.properties.end());
                if (p->null) {
                    EXPECT_TRUE(bindings.empty());
                    continue;
                }
                // Joins the bindings as the parser is expected to: Id with b1 and Sub with 7 give
                // Id="b1",Sub="7", which must be the end of the reference's text.
                std::string keys;
                for (const auto& [key, value] : bindings)
                    keys += (keys.empty() ? "" : ",") + key + "=\"" + value + "\"";
                ASSERT_EQ(p->values.size(), 1u);
                EXPECT_NE(toUtf8(p->values[0]).find(":"), std::string::npos);
                EXPECT_TRUE(toUtf8(p->values[0]).ends_with(keys)) << toUtf8(p->values[0]);
            }
        }
        // Cut anywhere, even inside a character or a tag, the same comes out.
        for (const std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
            // With a chunk of one byte, every tag and every character of several bytes is split.
            const std::vector<ParsedInstance> cut = parseInChunks(bytes, chunk, ok);
            ASSERT_TRUE(ok);
            ASSERT_EQ(cut.size(), whole.size());
            for (std::size_t i = 0; i < cut.size(); ++i) {
                EXPECT_EQ(cut[i].path, whole[i].path);
                // The sizes must agree before the loop indexes both lists with the same j.
                ASSERT_EQ(cut[i].properties.size(), whole[i].properties.size());
                for (std::size_t j = 0; j < cut[i].properties.size(); ++j)
                    EXPECT_EQ(cut[i].properties[j].values, whole[i].properties[j].values);
            }
        }
        ++documents;
    }
    // Without this a folder with no documents in it would pass with nothing compared.
    EXPECT_GE(documents, 3u);
}

TEST(DocumentParser, PathServerAndReferencesOfTheAllTypesDocument) {
    const std::string bytes =
        test::readBytes(std::string(ZV_SOURCE_DIR) + "/tests/capture/expected/all-types-nulls-kept.xml");
    std::u16string fileName;
    std::vector<ParsedInstance> got;
    DocumentParser parser([&](const ParsedInstance& i) {
        got.push_back(i);
        return true;
    });
    ASSERT_TRUE(parser.feed(bytes) && parser.finish()) << parser.error();
    // Only bytes were fed, so this name can come only from the content of the document.
    EXPECT_EQ(parser.fileName(), u"ZvTarnwick-20260102-030405.xml");
    EXPECT_EQ(parser.instanceCount(), got.size());
    ASSERT_FALSE(got.empty());
    const ParsedInstance& first = got.front();
    EXPECT_EQ(first.className, u"Fixture_AllTypes");
    // The path comes without the server, which is handed on in its own field.
    EXPECT_EQ(first.path, u"root\\ZVX:Fixture_AllTypes.Name=\"full\"");
    EXPECT_EQ(first.server, u"HOST");
    // Looks a property up by name in the first instance and returns a reference into it. An ASSERT
    // cannot be used here because it returns without a value, so a missing name is recorded as a
    // failure and the lambda goes on.
    const auto property = [&](std::u16string_view name) -> const ParsedProperty& {
        for (const ParsedProperty& p : first.properties)
            if (p.name == name)
                return p;
        // Static, so that the reference returned for a missing property stays valid after the
        // lambda ends.
        static const ParsedProperty none;
        ADD_FAILURE() << "no property " << toUtf8(name);
        return none;
    };
    EXPECT_EQ(property(u"Ref").type, u"reference");
    EXPECT_EQ(property(u"Ref").values, std::vector<std::u16string>{u"root\\ZVX:Fixture_Base.Id=\"b1\",Sub=\"7\""});
    // Values stay the text of the document; a number written in hexadecimal is not converted.
    EXPECT_EQ(property(u"U8").values, std::vector<std::u16string>{u"0xff"});
    EXPECT_TRUE(property(u"__SUPERCLASS").null);
    EXPECT_TRUE(property(u"__DERIVATION").array);
    // An empty array is not a null: it has no values, yet its null flag is false.
    EXPECT_FALSE(property(u"__DERIVATION").null);
    EXPECT_TRUE(property(u"__DERIVATION").values.empty());
}

TEST(DocumentParser, HostileValuesComeBackExactly) {
    // The values are written already escaped. They cover quotes, backslashes, line ends, the
    // extremes of 64-bit integers, empty and missing values, and references that are broken,
    // missing or keyed.
    const std::string doc = frame(instance(
        "Hostile_Class",
        scalar("__PATH", "string", "\\\\h\\root\\ZVX:Hostile_Class.Name=\"a&quot;b\\\\c\"") +
            scalar("Quotes", "string", "\"'&quot;&apos;") + scalar("Back", "string", "C:\\dir\\\\x") +
            scalar("Lines", "string", "a\r\nb&#13;c&#13;\r\nd") + scalar("Replaced", "string", "x\xEF\xBF\xBDy") +
            scalar("Max", "uint64", "18446744073709551615") + scalar("Min", "sint64", "-9223372036854775808") +
            scalar("Empty", "string", "") +
            "  <PROPERTY.ARRAY NAME=\"None\" TYPE=\"sint32\">\r\n   <VALUE.ARRAY>\r\n   </VALUE.ARRAY>\r\n"
            "  </PROPERTY.ARRAY>\r\n"
            "  <PROPERTY.ARRAY NAME=\"Two\" TYPE=\"string\">\r\n   <VALUE.ARRAY>\r\n     <VALUE>&lt;a&gt;</VALUE>\r\n"
            "     <VALUE></VALUE>\r\n   </VALUE.ARRAY>\r\n  </PROPERTY.ARRAY>\r\n"
            "  <PROPERTY.REFERENCE NAME=\"Broken\">\r\n  <VALUE.REFERENCE><INSTANCEPATH></INSTANCEPATH>"
            "</VALUE.REFERENCE></PROPERTY.REFERENCE>\r\n"
            "  <PROPERTY.REFERENCE NAME=\"Missing\">\r\n  </PROPERTY.REFERENCE>\r\n"
            "  <PROPERTY.REFERENCE NAME=\"Keyed\">\r\n  <VALUE.REFERENCE><INSTANCEPATH><NAMESPACEPATH><HOST>h</HOST>"
            "<LOCALNAMESPACEPATH><NAMESPACE NAME=\"root\\ZVX\"/></LOCALNAMESPACEPATH></NAMESPACEPATH>"
            "<INSTANCENAME CLASSNAME=\"K\"><KEYBINDING NAME=\"Id\"><KEYVALUE VALUETYPE=\"string\">a,&lt;b</KEYVALUE>"
            "</KEYBINDING></INSTANCENAME></INSTANCEPATH></VALUE.REFERENCE></PROPERTY.REFERENCE>\r\n"));
    bool ok = false;
    std::string error;
    // Pieces of three bytes are shorter than &quot; with its six, so each such entity is cut at
    // least once.
    const std::vector<ParsedInstance> got = parseInChunks(doc, 3, ok, &error);
    ASSERT_TRUE(ok) << error;
    ASSERT_EQ(got.size(), 1u);
    // The path is the __PATH value without its leading server part, and the server stays empty
    // although that value names h. The inner quote is unescaped as XML only; the doubled backslash
    // stays doubled.
    EXPECT_EQ(got[0].path, u"root\\ZVX:Hostile_Class.Name=\"a\"b\\\\c\"");
    EXPECT_TRUE(got[0].server.empty());
    // In Lines, XML turns a literal carriage return and line feed into one line feed, but keeps a
    // carriage return written as &#13;. So a, CR LF, b, &#13;, c, &#13;, CR LF, d comes back as a,
    // LF, b, CR, c, CR, LF, d.
    const std::vector<std::pair<std::u16string, std::vector<std::u16string>>> expected = {
        {u"__PATH", {u"\\\\h\\root\\ZVX:Hostile_Class.Name=\"a\"b\\\\c\""}},
        {u"Quotes", {u"\"'\"'"}},
        {u"Back", {u"C:\\dir\\\\x"}},
        {u"Lines", {u"a\nb\rc\r\nd"}},
        {u"Replaced", {u"x\uFFFDy"}},
        {u"Max", {u"18446744073709551615"}},
        {u"Min", {u"-9223372036854775808"}},
        {u"Empty", {u""}},
        {u"None", {}},
        {u"Two", {u"<a>", u""}},
        {u"Broken", {u""}},
        {u"Missing", {}},
        {u"Keyed", {u"root\\ZVX:K.Id=\"a,<b\""}},
    };
    ASSERT_EQ(got[0].properties.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(toUtf8(expected[i].first));
        EXPECT_EQ(got[0].properties[i].name, expected[i].first);
        EXPECT_EQ(got[0].properties[i].values, expected[i].second);
    }
    // The indexes follow the order of the expected list: 11 is Missing, 10 is Broken and 8 is
    // None. A reference element without a value is null; one whose path is empty gives one empty
    // text and is not null.
    EXPECT_TRUE(got[0].properties[11].null);
    EXPECT_FALSE(got[0].properties[10].null);
    EXPECT_FALSE(got[0].properties[8].null);
}

// A document that must be refused. The message is matched in part, so its wording around that
// part, such as the position, may vary.
struct RefusedCase {
    std::string name;
    std::string document;
    std::string error; // a part of the message
};

void PrintTo(const RefusedCase& c, std::ostream* os) {
    *os << c.name;
}

// Must stay defined above kRefused, whose initialiser builds the cut-off document from it.
const std::string kOneInstance = instance("C", scalar("P", "string", "v"));

// EntityDeclared would expand &b; to four times eight letters if its declarations were accepted.
// &nbsp; is not one of the five entities XML predefines, so it is refused without any declaration.
// CutOffInsideAnInstance ends just before the closing tag, when the property is complete but the
// instance is not. NoDocumentAtAll feeds nothing, so its error comes from finish.
const RefusedCase kRefused[] = {
    {"EntityDeclared",
     "<?xml version=\"1.0\"?><!DOCTYPE CIM [<!ENTITY a \"aaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>"
     "<CIM><DECLARATION><DECLGROUP>" +
         instance("C", scalar("P", "string", "&b;")) + "</DECLGROUP></DECLARATION></CIM>",
     "refused"},
    {"ExternalEntityDeclared",
     "<?xml version=\"1.0\"?><!DOCTYPE CIM [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><CIM>&x;</CIM>", "refused"},
    {"UndeclaredEntity", frame(instance("C", scalar("P", "string", "&nbsp;"))), "entity"},
    {"ForeignElement", frame(instance("C", "  <QUALIFIER NAME=\"Key\"/>\r\n")), "unexpected element <QUALIFIER>"},
    {"ValueOutsideAProperty", frame(instance("C", "<VALUE>x</VALUE>")), "unexpected element <VALUE>"},
    {"TextBetweenProperties", frame(instance("C", "stray")), "text outside a value"},
    {"PropertyWithoutName", frame(instance("C", "<PROPERTY TYPE=\"string\"></PROPERTY>")), "without NAME"},
    {"TwoValues",
     frame(instance("C", "<PROPERTY NAME=\"P\" TYPE=\"string\"><VALUE>a</VALUE><VALUE>b</VALUE></PROPERTY>")),
     "a second <VALUE>"},
    {"CutOffInsideAnInstance", frame(kOneInstance).substr(0, frame(kOneInstance).find("</INSTANCE>")), "line"},
    {"NoDocumentAtAll", "", "no element found"},
    {"NotUtf8Markup", frame(instance("C\xff", "")), "line"},
};

class DocumentParserRefuses : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(DocumentParserRefuses, WithWhatAndWhere) {
    bool ok = true;
    std::string error;
    const std::vector<ParsedInstance> got = parseInChunks(GetParam().document, 5, ok, &error);
    EXPECT_FALSE(ok);
    EXPECT_NE(error.find(GetParam().error), std::string::npos) << error;
    // Each document fails before its first instance is closed, so the sink must not have been
    // given a partly read one.
    EXPECT_TRUE(got.empty());
}

INSTANTIATE_TEST_SUITE_P(Documents, DocumentParserRefuses, ::testing::ValuesIn(kRefused), test::CaseName());

TEST(DocumentParser, SinkStopsTheParse) {
    const std::string doc = frame(kOneInstance + kOneInstance + kOneInstance);
    int seen = 0;
    // Returns true for the first instance, as 1 is below 2, and false for the second, so the third
    // must not arrive.
    DocumentParser parser([&](const ParsedInstance&) { return ++seen < 2; });
    EXPECT_FALSE(parser.feed(doc));
    // The document itself is well formed, so this is what tells a stop asked for by the sink from
    // a refusal. finish must fail as well, or a stopped parse could pass for a complete one.
    EXPECT_TRUE(parser.stoppedBySink());
    EXPECT_EQ(seen, 2);
    EXPECT_FALSE(parser.finish());
}

TEST(DocumentParser, ReusedInstanceHoldsOnlyItsOwnProperties) {
    // A longer instance first: what it had beyond the next one must not stay.
    const std::string doc = frame(instance("A", scalar("X", "string", "1") + scalar("Y", "string", "2")) +
                                  instance("B", scalar("Z", "string", "3")));
    std::vector<std::size_t> counts;
    DocumentParser parser([&](const ParsedInstance& i) {
        counts.push_back(i.properties.size());
        return true;
    });
    ASSERT_TRUE(parser.feed(doc) && parser.finish()) << parser.error();
    // A property left over from A would make the second count 2 instead of 1.
    EXPECT_EQ(counts, (std::vector<std::size_t>{2, 1}));
}

} // namespace
} // namespace zv::document
