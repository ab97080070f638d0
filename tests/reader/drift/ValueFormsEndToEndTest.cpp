// One value of each CIM type, changed between two documents, through the
// real reader: rows, diff --json and diff of the documents, and diff of the
// history that load wrote from them. Each output shows a value in the one
// form of its type, and the history's report is the documents' report.

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "reader/ReaderRun.h"
#include "reader/SnapshotDocuments.h"
#include "support/Files.h"
#include "support/TempFolder.h"

namespace zv {
namespace {

// Runs the reader on two generated documents and checks that each value looks the same wherever it
// is printed. The kForms table holds both sides of every case: the texts that property() and
// document() turn into XML, and the fragments expected in the output. The fixture writes the two
// documents once, and the test runs rows and both kinds of diff on them, then loads them into a
// SQLite file and runs both diffs again from there. Reports are compared as sets of lines, so the
// order of the changes does not matter.
struct FormCase {
    const char* property;
    const char* type; // "reference" for a reference
    bool array;
    std::vector<std::string> before; // the document's texts, escaped for XML
    std::vector<std::string> after;
    std::string jsonBefore; // as diff --json writes them
    std::string jsonAfter;
    std::string line; // diff's line for people, without its indentation
    // A fragment, not always one JSON value: for a single datetime it holds a number, then a
    // "text" member with the original, and the test adds the closing brace. The interval
    // 00000001132312.000000:000 is 1 day, 13 hours, 23 minutes and 12 seconds, which is 134592
    // seconds or 134592000000 microseconds. For the date, 23:59:59 at +060 counts as 22:59:59 UTC.
    std::string rows = {}; // what rows writes after "value": where it is not jsonBefore
};

// U+2192 between two spaces, spelled as UTF-8 bytes so that the encoding of the source does not
// matter. It must stay above kForms, whose initialiser uses it.
const std::string kArrow = " \xE2\x86\x92 ";

// Every case must yield exactly one change under its own property name, because the test compares
// the number of changes with the size of this table. That is why the arrays differ in one element
// only: 0x01 stays and 0x1f becomes 0x20, so the line names Uint8Array[1]. In JSON
// 9007199254740992 (2 to the 53rd) is still a plain number, while the larger 64-bit values here
// are quoted; the line for people never quotes them. A -1 given for a uint32 is kept as quoted
// text in both.
const std::vector<FormCase> kForms = {
    {"Sint8", "sint8", false, {"-5"}, {"7"}, "-5", "7", "Sint8: -5" + kArrow + "7"},
    {"Uint8", "uint8", false, {"0x1f"}, {"0x20"}, "31", "32", "Uint8: 31" + kArrow + "32"},
    {"Sint16", "sint16", false, {"-300"}, {"300"}, "-300", "300", "Sint16: -300" + kArrow + "300"},
    {"Uint16", "uint16", false, {"65535"}, {"1"}, "65535", "1", "Uint16: 65535" + kArrow + "1"},
    {"Sint32", "sint32", false, {"-70000"}, {"70000"}, "-70000", "70000", "Sint32: -70000" + kArrow + "70000"},
    {"Uint32", "uint32", false, {"4294967295"}, {"0"}, "4294967295", "0", "Uint32: 4294967295" + kArrow + "0"},
    {"Sint64", "sint64", false, {"-9000000000000000000"}, {"9007199254740992"}, "\"-9000000000000000000\"",
     "9007199254740992", "Sint64: -9000000000000000000" + kArrow + "9007199254740992"},
    {"Uint64", "uint64", false, {"18446744073709551615"}, {"5"}, "\"18446744073709551615\"", "5",
     "Uint64: 18446744073709551615" + kArrow + "5"},
    {"Real32", "real32", false, {"1.500000"}, {"2.250000"}, "1.5", "2.25", "Real32: 1.5" + kArrow + "2.25"},
    {"Real64", "real64", false, {"1e+010"}, {"0.25"}, "1e+10", "0.25", "Real64: 1e+10" + kArrow + "0.25"},
    {"Boolean", "boolean", false, {"true"}, {"false"}, "true", "false", "Boolean: true" + kArrow + "false"},
    {"String", "string", false, {"a&quot;b"}, {"c"}, "\"a\\\"b\"", "\"c\"", "String: \"a\\\"b\"" + kArrow + "\"c\""},
    {"Char16", "char16", false, {"x"}, {"&amp;"}, "\"x\"", "\"&\"", "Char16: \"x\"" + kArrow + "\"&\""},
    {"DateTime", "datetime", false, {"20240229235959.123456+060"}, {"20240301000000.000000+060"},
     "\"20240229235959.123456+060\"", "\"20240301000000.000000+060\"",
     "DateTime: \"20240229235959.123456+060\"" + kArrow + "\"20240301000000.000000+060\"",
     "1709247599123456,\"text\":\"20240229235959.123456+060\""},
    {"Interval", "datetime", false, {"00000001132312.000000:000"}, {"00000002000000.000000:000"},
     "\"00000001132312.000000:000\"", "\"00000002000000.000000:000\"",
     "Interval: \"00000001132312.000000:000\"" + kArrow + "\"00000002000000.000000:000\"",
     "134592000000,\"text\":\"00000001132312.000000:000\""},
    {"Reference", "reference", false, {"b1"}, {"b2"}, "\"root\\\\ZVX:Test_Base.Id=\\\"b1\\\"\"",
     "\"root\\\\ZVX:Test_Base.Id=\\\"b2\\\"\"",
     "Reference: \"root\\\\ZVX:Test_Base.Id=\\\"b1\\\"\"" + kArrow + "\"root\\\\ZVX:Test_Base.Id=\\\"b2\\\"\""},
    {"NotOfItsForm", "uint32", false, {"-1"}, {"2"}, "\"-1\"", "2", "NotOfItsForm: \"-1\"" + kArrow + "2"},
    {"Uint8Array", "uint8", true, {"0x01", "0x1f"}, {"0x01", "0x20"}, "[1,31]", "[1,32]",
     "Uint8Array[1]: 31" + kArrow + "32"},
    {"DateTimeArray", "datetime", true, {"20240229235959.123456+060"}, {"20240301000000.000000+060"},
     "[\"20240229235959.123456+060\"]", "[\"20240301000000.000000+060\"]",
     "DateTimeArray[0]: \"20240229235959.123456+060\"" + kArrow + "\"20240301000000.000000+060\""},
    {"Real64Array", "real64", true, {"1", "0.5"}, {"1", "0.75"}, "[1,0.5]", "[1,0.75]",
     "Real64Array[1]: 0.5" + kArrow + "0.75"},
};

// The texts go into the markup as they are, so a case must escape them itself, as a&quot;b does. A
// reference or a single value uses the first text only and needs at least one.
std::string property(const FormCase& c, const std::vector<std::string>& texts) {
    // Made a std::string first, since == on two const char* would compare addresses and not
    // characters.
    if (std::string(c.type) == "reference")
        return "  <PROPERTY.REFERENCE NAME=\"" + std::string(c.property) +
               "\">\r\n  <VALUE.REFERENCE><INSTANCEPATH><NAMESPACEPATH><HOST>HOST</HOST><LOCALNAMESPACEPATH>"
               "<NAMESPACE NAME=\"root\\ZVX\"/></LOCALNAMESPACEPATH></NAMESPACEPATH><INSTANCENAME "
               "CLASSNAME=\"Test_Base\"><KEYBINDING NAME=\"Id\"><KEYVALUE VALUETYPE=\"string\">" +
               texts.front() + "</KEYVALUE></KEYBINDING></INSTANCENAME></INSTANCEPATH></VALUE.REFERENCE>"
                               "</PROPERTY.REFERENCE>\r\n";
    if (!c.array)
        return test::cimProperty(c.property, c.type, texts.front());
    std::string out = "  <PROPERTY.ARRAY NAME=\"" + std::string(c.property) + "\" TYPE=\"" + c.type +
                      "\">\r\n   <VALUE.ARRAY>\r\n";
    for (const std::string& t : texts)
        out += "     <VALUE>" + t + "</VALUE>\r\n";
    return out + "   </VALUE.ARRAY>\r\n  </PROPERTY.ARRAY>\r\n";
}

// The instance of every case, and a real written in other digits in the
// two documents: the same value, no change anywhere.
std::string document(bool after) {
    // Neither of these may show up as a change. If 1e+010 and 1e+10 were taken for different
    // values, both reports would have one line more than kForms and the size checks would fail.
    std::string properties = test::cimProperty("__SERVER", "string", "HOST") +
                             test::cimProperty("SameReal", "real64", after ? "1e+10" : "1e+010");
    for (const FormCase& c : kForms)
        properties += property(c, after ? c.after : c.before);
    // The path is the same in both documents, so the two are states of one instance and differ
    // only in its properties.
    return test::cimDocument(test::cimInstance("Test_Forms", "\\\\HOST\\root\\ZVX:Test_Forms.Id=\"1\"", properties));
}

// Splits at line feeds and drops them. A final line feed starts no further line: "a\n" gives one
// line, and "a\nb" gives two, the last without its end.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> all;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        all.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return all;
}

// The changes of a JSON report without what says where the snapshots came
// from; the property lines of a report for people.
std::set<std::string> jsonChanges(const std::string& out) {
    // Everything from the old_run_id member on is cut, so a report on documents can equal one on
    // the history. A line without that member is kept whole.
    std::set<std::string> changes;
    for (const std::string& line : lines(out))
        changes.insert(line.substr(0, line.find(",\"old_run_id\"")));
    return changes;
}
// Takes only lines indented by at least six spaces and removes those six, which leaves the text
// that FormCase::line holds. Headings with less indentation fall away.
std::set<std::string> textChanges(const std::string& out) {
    std::set<std::string> changes;
    for (const std::string& line : lines(out))
        if (line.starts_with("      "))
            changes.insert(line.substr(6));
    return changes;
}

// The documents are written once for the suite and only read afterwards, hence the static members.
class ValueForms : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Held by pointer so that the folder is made when the suite starts and destroyed in
        // TearDownTestSuite, not at program exit.
        folder_ = new test::TempFolder();
        before_ = folder_->file("ZvTarnwick-20260102-030405.xml");
        after_ = folder_->file("ZvTarnwick-20260102-030406.xml");
        test::writeBytes(before_, document(false));
        test::writeBytes(after_, document(true));
    }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }
    // Every diff in this suite compares differing snapshots and must exit with 4; the other
    // commands must exit with 0. Only the first argument is looked at, so "diff" has to come first
    // and the list must not be empty.
    static test::ProcessResult run(const std::vector<std::string>& arguments) {
        test::ProcessResult r = test::runReader(arguments);
        EXPECT_EQ(r.exitCode, arguments.front() == "diff" ? 4 : 0) << r.err;
        return r;
    }

    static test::TempFolder* folder_;
    static std::string before_;
    static std::string after_;
};

test::TempFolder* ValueForms::folder_ = nullptr;
std::string ValueForms::before_;
std::string ValueForms::after_;

TEST_F(ValueForms, OneFormInEveryOutputAndFromEitherSource) {
    const test::ProcessResult rows = run({"--document", before_, "rows"});
    const test::ProcessResult json = run({"diff", "--json", before_, after_});
    const test::ProcessResult text = run({"diff", before_, after_});
    const std::string db = folder_->file("history.sqlite");
    // The load has to come before the two stored diffs, which read this database. It takes the
    // older state first, as the document diffs do.
    run({"--document", before_, "--document", after_, "load", "--sqlite", db});
    const test::ProcessResult storedJson = run({"diff", "--json", "--sqlite", db});
    const test::ProcessResult storedText = run({"diff", "--sqlite", db});

    // Together with the checks for each case, the two counts show that nothing besides the table's
    // cases was reported.
    EXPECT_EQ(jsonChanges(json.out).size(), kForms.size()) << json.out;
    EXPECT_EQ(textChanges(text.out).size(), kForms.size()) << text.out;
    for (const FormCase& c : kForms) {
        SCOPED_TRACE(c.property);
        // The closing quote belongs to the search: without it Uint8 would also match Uint8Array.
        const std::string named = "\"property\":\"" + std::string(c.property) + "\"";
        // The brace and line feed at the end pin the whole value, so an expected 31 does not match
        // 310.
        EXPECT_NE(rows.out.find(named + ",\"type\":\"" + c.type + "\"" + (c.array ? ",\"array\":true" : "") +
                                ",\"value\":" + (c.rows.empty() ? c.jsonBefore : c.rows) + "}\n"),
                  std::string::npos)
            << rows.out;
        // The comma after the new value ends it in the same way. Unlike in rows, no array flag
        // stands between the type and the old value.
        EXPECT_NE(json.out.find(named + ",\"type\":\"" + c.type + "\",\"old\":" + c.jsonBefore +
                                ",\"new\":" + c.jsonAfter + ","),
                  std::string::npos)
            << json.out;
        EXPECT_EQ(textChanges(text.out).count(c.line), 1u) << text.out;
    }
    // The last step ties the sources together: what the history kept must be enough to print the
    // same changes, character for character, as the documents themselves.
    EXPECT_EQ(jsonChanges(storedJson.out), jsonChanges(json.out));
    EXPECT_EQ(textChanges(storedText.out), textChanges(text.out));
}

} // namespace
} // namespace zv
