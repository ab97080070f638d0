/*
 * Drives whole captures through a CaptureSession and holds the resulting document, the settings'
 * counters, the console text and the log records against each other. A test first sets options,
 * adds classes or plans failures on the session, then calls run with a class list, and only
 * afterwards reads what the run left. The helpers below cut the document into lines and count or
 * extract elements, so that expected counts can come from the text itself. Where a stored document
 * is compared, the session's fixed time stamp keeps the text repeatable. One test forks, because
 * it limits the file size of its whole process.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "capture/CaptureSession.h"
#include "capture/DocumentText.h"
#include "support/CaseName.h"
#include "support/FixtureClasses.h"
#include "support/CimDtd.h"
#include "support/RunProcess.h"

namespace zv {
namespace {

namespace fs = std::filesystem;
using test::CaptureSession;

// What stands before the first instance, without line ends, since the lines are compared after
// splitting. The time stamp in the Filename line is the one in the session's document name, so the
// two must change together.
const std::vector<std::string> kHeader = {
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
    "<!-- ZvTarnwick.exe - Zv Tarnwick utility -->",
    "<!-- Copyright (c) 2026 The ZvTarnwick developers. All rights reserved. -->",
    "<!-- Filename: ZvTarnwick-20260102-030405.xml -->",
    "<!DOCTYPE CIM SYSTEM \"CIM_DTD_V22.dtd\">",
    "<CIM CIMVERSION=\"2.2\" DTDVERSION=\"2.2\">",
    " <DECLARATION>",
    "  <DECLGROUP>",
};
const std::vector<std::string> kTrailer = {"  </DECLGROUP>", " </DECLARATION>", "</CIM>"};

// Uses EXPECT because ASSERT cannot leave a function that returns a value. The lines come back
// even when the byte-order mark or a line end is wrong, so the caller's own comparison still runs
// and shows its differences.
std::vector<std::string> lines(const CaptureSession& session) {
    bool ok = false;
    std::vector<std::string> result = test::documentLines(session.document(), ok);
    EXPECT_TRUE(ok) << "byte-order mark and CR LF line ends";
    return result;
}

std::string dtdPath() {
    return test::cimDtdPath();
}

// xmllint's verdict on the document file: well-formed, and valid against
// the DTD when one is given.
std::string xmllint(const std::string& path, const std::string& dtd = "") {
    // A missing tool or DTD yields a text instead of an empty string. Callers expect the empty
    // string, so an incomplete installation fails the test with its reason rather than passing
    // without a check.
    if (!fs::exists("/usr/bin/xmllint"))
        return "xmllint is not installed (package libxml2-utils)";
    if (!dtd.empty() && !fs::exists(dtd))
        return dtd + " is missing (../shared/cim beside the checkout)";
    // With --nonet the parser fetches nothing over the network for the DOCTYPE line, and --noout
    // keeps it from printing the document back.
    std::vector<std::string> argv{"/usr/bin/xmllint", "--noout", "--nonet"};
    if (!dtd.empty()) {
        argv.push_back("--dtdvalid");
        argv.push_back(dtd);
    }
    argv.push_back(path);
    const test::ProcessResult r = test::runProcess(argv);
    // The exit code decides: messages of a run that ended with 0 are dropped, so mere warnings do
    // not fail a test.
    return r.exitCode == 0 ? "" : r.err;
}

// rfind with position 0 can match at the start of the line only. The indentation is therefore part
// of the prefix, and the same tag at another depth is not counted.
std::size_t countStarting(const std::vector<std::string>& text, const std::string& prefix) {
    std::size_t n = 0;
    for (const std::string& line : text)
        if (line.rfind(prefix, 0) == 0)
            ++n;
    return n;
}

// Counts opening lines of the three kinds of property. The blank or the dot after PROPERTY keeps
// the prefixes apart, so no line is counted twice.
std::size_t propertyElements(const std::vector<std::string>& text) {
    return countStarting(text, "  <PROPERTY NAME=") + countStarting(text, "  <PROPERTY.ARRAY NAME=") +
           countStarting(text, "  <PROPERTY.REFERENCE NAME=");
}

// The lines of the first element of property `name`, opening to closing.
std::vector<std::string> element(const std::vector<std::string>& text, const std::string& name) {
    std::vector<std::string> found;
    for (const std::string& line : text) {
        // Skips ahead to the opening line. The blank before NAME keeps CLASSNAME from matching,
        // and the closing quote keeps a longer name with the same beginning from matching.
        if (found.empty() && line.find(" NAME=\"" + name + "\"") == std::string::npos)
            continue;
        found.push_back(line);
        // Searches within the line, because the closing tag may follow a value, as in "
        // <VALUE></VALUE></PROPERTY>". A null property has the tag on a line of its own.
        if (line.find("</PROPERTY>") != std::string::npos || line.find("</PROPERTY.ARRAY>") != std::string::npos ||
            line.find("</PROPERTY.REFERENCE>") != std::string::npos)
            break;
    }
    // Empty when no line names the property, which the tests use to show that a null was left out.
    return found;
}

// The property names of each instance, in document order.
std::vector<std::vector<std::string>> namesByInstance(const std::vector<std::string>& text) {
    std::vector<std::vector<std::string>> instances;
    for (const std::string& line : text) {
        // An instance gets its entry here, before any property is seen, so one without properties
        // still takes its place in the result.
        if (line == "   <VALUE.OBJECT>")
            instances.emplace_back();
        const std::size_t at = line.find(" NAME=\"");
        // The 7 is the length of the searched text from the blank to the opening quote. For a line
        // beginning "  <PROPERTY NAME=\"Key\"", the match is at 11, the name starts at 18, the
        // next quote is at 21, and 21 - 11 - 7 gives the 3 characters of Key.
        if (at != std::string::npos && line.rfind("  <PROPERTY", 0) == 0 && !instances.empty())
            instances.back().push_back(line.substr(at + 7, line.find('"', at + 7) - at - 7));
    }
    return instances;
}

// The record that closes a successful capture, with level and source in front, in the form the
// session returns records.
std::string statistics(int queries, int instances, int properties) {
    return "[Information] ZvTarnwick.exe!Tarnwick::dumpList| Statistics, queries=" + std::to_string(queries) +
           ", instances=" + std::to_string(instances) + ", properties=" + std::to_string(properties) + ".";
}

// Carries the same three figures as the statistics record in other words, and ends in a newline
// because the console text is compared whole.
std::string consoleLine(int queries, int instances, int properties) {
    return "XML data was generated. WMI Queries=" + std::to_string(queries) +
           ", WMI Instances=" + std::to_string(instances) + ", WMI Properties=" + std::to_string(properties) +
           ".\n";
}

// One stored document and the figures its run must give. The name is also the stem of the expected
// file. A query that fails without delivering an enumerator is not in queries, and failedClasses
// holds one line for each failure, indented by two blanks.
struct ExpectedDocument {
    const char* name;
    std::vector<std::u16string> classes;
    bool ignoreNull;
    bool dtdTypesOnly; // every TYPE is one the DTD knows
    int queries;
    int instances;
    const char* failedClasses;
};

class CaptureDocument : public ::testing::TestWithParam<ExpectedDocument> {};

TEST_P(CaptureDocument, MatchesTheExpectedDocumentByteForByte) {
    const ExpectedDocument& c = GetParam();
    CaptureSession session;
    session.settings.IgnoreNull = c.ignoreNull;
    // Everything after this reads what the run left, so a failed run stops here and shows its own
    // error text.
    ASSERT_EQ(session.run(c.classes), 1) << toUtf8(session.settings.ErrorText);

    // The stored file and the comparison both use the text after withoutHostName, so that step
    // must come before the file is written.
    const std::string actual = test::withoutHostName(session.document());
    const std::string expectedFile = test::expectedPath(std::string(c.name) + ".xml");
    // In this mode the file is written first and then read back, so the byte comparison holds by
    // construction. The counts and the XML checks below still test the new document.
    if (test::writingExpected())
        test::writeBytes(expectedFile, actual);
    EXPECT_EQ(actual, test::readBytes(expectedFile)) << "compare with " << expectedFile;

    const std::vector<std::string> text = lines(session);
    // Counted from the document, not listed in the table: the counter, the console line and the
    // log record must all agree with what was really written.
    const auto properties = static_cast<int>(propertyElements(text));
    EXPECT_EQ(session.settings.QueryCount, c.queries);
    EXPECT_EQ(session.settings.InstanceCount, c.instances);
    EXPECT_EQ(static_cast<int>(countStarting(text, "   <VALUE.OBJECT>")), c.instances);
    EXPECT_EQ(session.settings.PropertyCount, properties);
    EXPECT_EQ(toUtf8(session.settings.FailedClasses), c.failedClasses);
    EXPECT_EQ(session.settings.HadFailures, std::string(c.failedClasses) != "");
    EXPECT_EQ(session.console, consoleLine(c.queries, c.instances, properties));
    const std::vector<std::string> records = session.recordsOf("Tarnwick::dumpList");
    ASSERT_FALSE(records.empty());
    // Compares the last record, so the statistics must also come after all other records of
    // dumpList.
    EXPECT_EQ(records.back(), statistics(c.queries, c.instances, properties));

    EXPECT_EQ(xmllint(session.documentPath()), "");
    // Being well-formed is required of each document, but validity only where the DTD knows the
    // types used.
    if (c.dtdTypesOnly) {
        EXPECT_EQ(xmllint(session.documentPath(), dtdPath()), "");
    }
}

// In fixture-set six classes give 5 queries, as Fixture_NoSuchClass fails, and 2 + 3 + 3 = 8
// instances from AllTypes, Base and Generated. In hierarchy-twice 3 + 3 + 3 = 9; the lower-case
// fixture_base shows that the case of a class name does not matter.
INSTANTIATE_TEST_SUITE_P(
    Capture, CaptureDocument,
    ::testing::Values(
        ExpectedDocument{"fixture-set",
                         {u"Fixture_AllTypes", u"Fixture_Base", u"Fixture_Empty", u"Fixture_Unprovided",
                          u"Fixture_Generated", u"Fixture_NoSuchClass"},
                         true, false, 5, 8, "  Fixture_NoSuchClass\n"},
        ExpectedDocument{"all-types-nulls-kept", {u"Fixture_AllTypes"}, false, false, 1, 2, ""},
        // A base class query yields the derived instances under their own
        // class; a class listed twice is queried twice.
        ExpectedDocument{"hierarchy-twice", {u"Fixture_Base", u"Fixture_Generated", u"fixture_base"}, true, true, 3,
                         9, ""}),
    test::FileCaseName());

// A property's opening line follows the instance's own name and type, not
// those of the property in the same place before it: the same name with
// another type, another name of the same length, and back again.
TEST(CaptureRun, EachOpeningLineNamesItsOwnPropertyAndType) {
    CaptureSession session;
    using wbem::CimValue;
    // Adds a class with two instances, keyed k0 and k1. The value of Count must fit the declared
    // type: text for a string, a number otherwise. An ASSERT in here leaves the lambda only, not
    // the test.
    const auto addClass = [&session](std::u16string name, CIMTYPE countType, std::u16string last) {
        ASSERT_TRUE(session.repository.addClass(wbem::ClassDefinition{
            name, u"", {{u"Key", CIM_STRING, true}, {u"Count", countType, false}, {last, CIM_STRING, false}}}));
        std::vector<wbem::Instance> instances(2);
        for (std::size_t i = 0; i < instances.size(); ++i) {
            instances[i].set(u"Key", CimValue::text(u"k" + std::u16string(1, static_cast<char16_t>(u'0' + i))));
            instances[i].set(u"Count", countType == CIM_STRING ? CimValue::text(u"7") : CimValue::unsignedInteger(7));
            instances[i].set(last, CimValue::text(u"v"));
        }
        ASSERT_TRUE(session.repository.addProvider(name, fixtures::listProvider(std::move(instances))));
    };
    addClass(u"Test_First", CIM_UINT32, u"Abc");
    addClass(u"Test_Second", CIM_STRING, u"Abd");
    ASSERT_EQ(session.run({u"Test_First", u"Test_Second", u"Test_First"}), 1);

    std::vector<std::string> heads;
    // The prefix ending in Ab catches both Abc and Abd, while the lines of Key are left out
    // because they are alike in both classes.
    for (const std::string& line : lines(session))
        if (line.rfind("  <PROPERTY NAME=\"Count\"", 0) == 0 || line.rfind("  <PROPERTY NAME=\"Ab", 0) == 0)
            heads.push_back(line);
    const std::string first[] = {"  <PROPERTY NAME=\"Count\" TYPE=\"uint32\">",
                                 "  <PROPERTY NAME=\"Abc\" TYPE=\"string\">"};
    const std::string second[] = {"  <PROPERTY NAME=\"Count\" TYPE=\"string\">",
                                  "  <PROPERTY NAME=\"Abd\" TYPE=\"string\">"};
    std::vector<std::string> expected;
    // Each entry stands for one instance and adds its two lines. Three class runs of two instances
    // make six entries, hence 12 lines in the order of the class list.
    for (const auto* instance : {first, first, second, second, first, first})
        expected.insert(expected.end(), instance, instance + 2);
    EXPECT_EQ(heads, expected);
}

TEST(CaptureRun, NoInstanceAtAllStillGivesACompleteDocumentOfElevenLines) {
    CaptureSession session;
    ASSERT_EQ(session.run({u"Fixture_NoSuchClass", u"Fixture_Empty"}), 1);
    // Eight header lines and three trailer lines make the eleven, with nothing between them when
    // no instance was found.
    std::vector<std::string> expected = kHeader;
    expected.insert(expected.end(), kTrailer.begin(), kTrailer.end());
    EXPECT_EQ(lines(session), expected);
    // Eight bytes are the six of the closing tag plus CR and LF, so the last line has its end too
    // and nothing follows it.
    EXPECT_EQ(session.document().substr(session.document().size() - 8), "</CIM>\r\n");
    // Only Fixture_Empty counts: its query succeeded and gave nothing, whereas the query for the
    // unknown class failed.
    EXPECT_EQ(session.settings.QueryCount, 1);
    EXPECT_EQ(session.settings.InstanceCount, 0);
    EXPECT_EQ(session.settings.PropertyCount, 0);
    EXPECT_EQ(toUtf8(session.settings.FailedClasses), "  Fixture_NoSuchClass\n");
    EXPECT_TRUE(session.settings.HadFailures);
    EXPECT_EQ(session.console, consoleLine(1, 0, 0));
    const std::vector<std::string> records = {
        "[Information] ZvTarnwick.exe!Tarnwick::dumpList| Query=select * from Fixture_NoSuchClass.",
        "[Warning] ZvTarnwick.exe!Tarnwick::errorReport| No such class defined.",
        "[Information] ZvTarnwick.exe!Tarnwick::dumpList| Query=select * from Fixture_Empty.",
        statistics(1, 0, 0),
    };
    // Records of both sources are gathered into one list, since the order matters: the warning
    // must stand between the query it belongs to and the next one.
    std::vector<std::string> run;
    for (const std::string& r : session.records())
        if (r.find("Tarnwick::dumpList|") != std::string::npos || r.find("Tarnwick::errorReport|") != std::string::npos)
            run.push_back(r);
    EXPECT_EQ(run, records);
    EXPECT_EQ(xmllint(session.documentPath()), "");
    EXPECT_EQ(xmllint(session.documentPath(), dtdPath()), "");
}

TEST(CaptureRun, EveryInstanceIsLoggedWithItsOwnClass) {
    CaptureSession session;
    ASSERT_EQ(session.run({u"Fixture_Base"}), 1);
    const std::vector<std::string> text = lines(session);
    const auto properties = static_cast<int>(propertyElements(text));
    // One query on the base class logs three classes, each instance under its own and not under
    // the class asked for.
    const std::vector<std::string> expected = {
        "[Information] ZvTarnwick.exe!Tarnwick::dumpList| Query=select * from Fixture_Base.",
        "[Verbose] ZvTarnwick.exe!Tarnwick::dumpList| Class=Fixture_Base.",
        "[Verbose] ZvTarnwick.exe!Tarnwick::dumpList| Class=Fixture_Derived.",
        "[Verbose] ZvTarnwick.exe!Tarnwick::dumpList| Class=Fixture_Leaf.",
        statistics(1, 3, properties),
    };
    EXPECT_EQ(session.recordsOf("Tarnwick::dumpList"), expected);
    EXPECT_EQ(countStarting(text, " <INSTANCE CLASSNAME=\"Fixture_Derived\">"), 1u);
}

// A planned query result and what the run must show for it. withEnumerator tells whether the
// failed call still hands over instances to read.
struct QueryFailure {
    const char* name;
    HRESULT status;
    bool withEnumerator;
    int queries;
    int instances;
    const char* meaning;
};

TEST(CaptureRun, FailedQueryGivesAFailureLineAndItsEnumeratorIsStillRead) {
    const char* denied = "The current user does not have permission to view the result set.";
    // Any result other than 0 is a failed query, a success code included.
    const QueryFailure cases[] = {
        {"without enumerator", WBEM_E_ACCESS_DENIED, false, 1, 3, denied},
        {"with enumerator", WBEM_E_ACCESS_DENIED, true, 2, 6, denied},
        {"success code with enumerator", WBEM_S_NO_MORE_DATA, true, 2, 6, "Query is failed, ErrorCode=0x00040005."},
    };
    for (const QueryFailure& c : cases) {
        SCOPED_TRACE(c.name);
        CaptureSession session;
        // Fixture_Base follows the failing class to show that the run goes on. It adds 1 query and
        // 3 instances; with an enumerator the failed query adds another 1 and 3, giving 2 and 6,
        // yet the class is listed as failed all the same.
        session.plan.queries.push_back({u"Fixture_Generated", c.status, c.withEnumerator});
        ASSERT_EQ(session.run({u"Fixture_Generated", u"Fixture_Base"}), 1);
        EXPECT_EQ(session.settings.QueryCount, c.queries);
        EXPECT_EQ(session.settings.InstanceCount, c.instances);
        EXPECT_EQ(toUtf8(session.settings.FailedClasses), "  Fixture_Generated\n");
        EXPECT_TRUE(session.settings.HadFailures);
        EXPECT_EQ(session.recordsOf("Tarnwick::errorReport"),
                  (std::vector<std::string>{std::string("[Warning] ZvTarnwick.exe!Tarnwick::errorReport| ") + c.meaning}));
        const std::vector<std::string> text = lines(session);
        EXPECT_EQ(countStarting(text, " <INSTANCE CLASSNAME=\"Fixture_Generated\">"), c.withEnumerator ? 3u : 0u);
        EXPECT_EQ(xmllint(session.documentPath()), "");
    }
}

TEST(CaptureRun, InstanceEnumerationFailingMidwaySkipsTheRestOfTheClassOnly) {
    CaptureSession session(5);
    // The enumerator delivers two instances and then fails. With the three of Fixture_Base that
    // makes the 5 expected below.
    session.plan.enumerators.push_back({u"Fixture_Generated", 2, WBEM_E_TRANSPORT_FAILURE});
    ASSERT_EQ(session.run({u"Fixture_Generated", u"Fixture_Base"}), 1);
    EXPECT_EQ(session.settings.QueryCount, 2);
    EXPECT_EQ(session.settings.InstanceCount, 5);
    // Unlike a failed query, an enumeration that breaks off leaves no failure line, no failure
    // flag and no errorReport record.
    EXPECT_EQ(session.settings.FailedClasses, u"");
    EXPECT_FALSE(session.settings.HadFailures);
    EXPECT_TRUE(session.recordsOf("Tarnwick::errorReport").empty());
    const std::vector<std::string> text = lines(session);
    EXPECT_EQ(countStarting(text, " <INSTANCE CLASSNAME=\"Fixture_Generated\">"), 2u);
    EXPECT_EQ(xmllint(session.documentPath()), "");
}

TEST(CaptureRun, PropertyEnumerationFailingMidwayClosesTheInstance) {
    // A run without planned failures supplies the full property lists to compare the cut ones
    // with. Nulls are kept in both runs; otherwise the first four properties read need not be the
    // first four written.
    CaptureSession full;
    full.settings.IgnoreNull = false;
    ASSERT_EQ(full.run({u"Fixture_Generated"}), 1);
    const std::vector<std::vector<std::string>> all = namesByInstance(lines(full));
    ASSERT_EQ(all.size(), 3u);

    CaptureSession session;
    session.settings.IgnoreNull = false;
    session.plan.properties.push_back({u"Fixture_Generated", 4, WBEM_E_FAILED});
    ASSERT_EQ(session.run({u"Fixture_Generated", u"Fixture_Base"}), 1);
    const std::vector<std::string> text = lines(session);
    const std::vector<std::vector<std::string>> cut = namesByInstance(text);
    // Three cut instances of Fixture_Generated come first, then the three of Fixture_Base. The
    // loop compares only the first three, and its fixed offset of 4 needs a class with at least
    // four properties.
    ASSERT_EQ(cut.size(), 6u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(cut[i], std::vector<std::string>(all[i].begin(), all[i].begin() + 4));
    EXPECT_EQ(session.settings.PropertyCount, static_cast<int>(propertyElements(text)));
    EXPECT_EQ(session.settings.FailedClasses, u"");
    EXPECT_EQ(xmllint(session.documentPath()), "");
}

TEST(CaptureRun, NullsAreLeftOutAndUncountedOnlyUnderIgnoreNull) {
    CaptureSession kept;
    kept.settings.IgnoreNull = false;
    ASSERT_EQ(kept.run({u"Fixture_AllTypes"}), 1);
    CaptureSession ignored;
    ASSERT_EQ(ignored.run({u"Fixture_AllTypes"}), 1);
    const std::vector<std::string> keptText = lines(kept);
    const std::vector<std::string> ignoredText = lines(ignored);
    EXPECT_EQ(kept.settings.PropertyCount, static_cast<int>(propertyElements(keptText)));
    EXPECT_EQ(ignored.settings.PropertyCount, static_cast<int>(propertyElements(ignoredText)));
    EXPECT_GT(kept.settings.PropertyCount, ignored.settings.PropertyCount);
    // A kept null is an opening and a closing line with no VALUE between them, which sets it apart
    // from an empty value.
    EXPECT_EQ(element(keptText, "Nothing"),
              (std::vector<std::string>{"  <PROPERTY NAME=\"Nothing\" TYPE=\"string\">", "  </PROPERTY>"}));
    EXPECT_TRUE(element(ignoredText, "Nothing").empty());
    // A scalar with a value closes on its VALUE line, so an indented closing tag by itself would
    // be a null that slipped through.
    for (const std::string& line : ignoredText) {
        EXPECT_EQ(line.find("  </PROPERTY>"), std::string::npos) << "no null element under IgnoreNull";
        EXPECT_NE(line, "  </PROPERTY.ARRAY>\n");
    }
}

// One odd value and everything it must cause. Both instances receive it, so a conversion failure
// appears twice in errors but gives one line in failedClasses.
struct ValueCase {
    const char* name;
    const char* property;
    VARIANT value;                     // taken over by the plan
    std::vector<std::string> element;  // of the first instance
    std::vector<std::string> errors;   // every Error record, in order
    const char* failedClasses;
};

VARIANT scalarI4(std::int32_t v) {
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_I4;
    value.lVal = v;
    return value;
}

// Only the pointer is stored, so the variant takes over the array. A null pointer is allowed and
// makes the case of an array type without an array behind it.
VARIANT arrayOf(VARTYPE type, SAFEARRAY* array) {
    VARIANT value;
    VariantInit(&value);
    value.vt = static_cast<VARTYPE>(VT_ARRAY | type);
    value.parray = array;
    return value;
}

// SysAllocString makes a copy that belongs to the variant from then on, so the argument need not
// outlive the call.
VARIANT text(const char16_t* t) {
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_BSTR;
    value.bstrVal = SysAllocString(t);
    return value;
}

// An interface type is something a string property cannot be converted from, and the null pointer
// means there is no object to release.
VARIANT unknown() {
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_UNKNOWN;
    value.punkVal = nullptr;
    return value;
}

// Every value below is sent for both instances of Fixture_AllTypes.
TEST(CaptureRun, OddValuesGiveTheirElementAndAtMostOneFailureLine) {
    const std::string arrayBound = "[Error] ZvTarnwick.exe!Tarnwick::writeProperty| Conversion Error (array bound), "
                                   "type=3";
    // The type in each record is the variant's own: 3 is VT_I4, 8 is VT_BSTR and 13 is VT_UNKNOWN.
    // The first two cases count as empty arrays and not as failures. The table is not const
    // because the plan takes its values over.
    ValueCase cases[] = {
        {"empty array", "ArrS32", arrayOf(VT_I4, SafeArrayCreateVector(VT_I4, 0, 0)),
         {"  <PROPERTY.ARRAY NAME=\"ArrS32\" TYPE=\"sint32\">", "   <VALUE.ARRAY>", "   </VALUE.ARRAY>",
          "  </PROPERTY.ARRAY>"},
         {}, ""},
        {"array without its safe array", "ArrS32", arrayOf(VT_I4, nullptr),
         {"  <PROPERTY.ARRAY NAME=\"ArrS32\" TYPE=\"sint32\">", "   <VALUE.ARRAY>", "   </VALUE.ARRAY>",
          "  </PROPERTY.ARRAY>"},
         {}, ""},
        {"scalar under an array type", "ArrS32", scalarI4(7),
         {"  <PROPERTY.ARRAY NAME=\"ArrS32\" TYPE=\"sint32\">", "   <VALUE.ARRAY>", "   </VALUE.ARRAY>",
          "  </PROPERTY.ARRAY>"},
         {arrayBound, arrayBound}, "  Fixture_AllTypes\n"},
        {"unconvertible reference", "Ref", text(u"Fixture_Base.Id=\"b1\",Sub=\"7\""),
         {"  <PROPERTY.REFERENCE NAME=\"Ref\">",
          "  <VALUE.REFERENCE><INSTANCEPATH></INSTANCEPATH></VALUE.REFERENCE></PROPERTY.REFERENCE>"},
         {"[Error] ZvTarnwick.exe!WbemConverter::convertReference| Conversion Error (path format), type=8",
          "[Error] ZvTarnwick.exe!WbemConverter::convertReference| Conversion Error (path format), type=8"},
         "  Fixture_AllTypes\n"},
        {"unconvertible string", "Str", unknown(),
         {"  <PROPERTY NAME=\"Str\" TYPE=\"string\">", "  <VALUE></VALUE></PROPERTY>"},
         {"[Error] ZvTarnwick.exe!WbemConverter::convertSimple| Conversion Error, type=13",
          "[Error] ZvTarnwick.exe!WbemConverter::convertSimple| Conversion Error, type=13"},
         "  Fixture_AllTypes\n"},
    };
    for (ValueCase& c : cases) {
        SCOPED_TRACE(c.name);
        CaptureSession session;
        session.plan.values.push_back(
            {u"Fixture_AllTypes", fromUtf8(c.property), test::rawValue(c.value), std::nullopt});
        ASSERT_EQ(session.run({u"Fixture_AllTypes", u"Fixture_Base"}), 1);
        const std::vector<std::string> text = lines(session);
        EXPECT_EQ(element(text, c.property), c.element);
        // Picks by level, not by source, so an error from any part of the run would show up here
        // as an extra one.
        std::vector<std::string> errors;
        for (const std::string& r : session.records())
            if (r.rfind("[Error]", 0) == 0)
                errors.push_back(r);
        EXPECT_EQ(errors, c.errors);
        EXPECT_EQ(toUtf8(session.settings.FailedClasses), c.failedClasses);
        EXPECT_EQ(session.settings.HadFailures, std::string(c.failedClasses) != "");
        // Two instances of Fixture_AllTypes and three of Fixture_Base: a bad value costs neither
        // its instance nor the classes after it.
        EXPECT_EQ(session.settings.InstanceCount, 5);
        EXPECT_EQ(xmllint(session.documentPath()), "");
    }
}

TEST(CaptureRun, FailedQueryAndUnconvertibleValuesOfOneClassGiveTwoLines) {
    CaptureSession session;
    session.plan.queries.push_back({u"Fixture_AllTypes", WBEM_E_FAILED, true});
    session.plan.values.push_back({u"Fixture_AllTypes", u"Str", test::rawValue(unknown()), std::nullopt});
    ASSERT_EQ(session.run({u"Fixture_Base", u"Fixture_AllTypes", u"Fixture_NoSuchClass"}), 1);
    // Fixture_AllTypes stands twice, once for its query and once for its values, however many
    // values failed. The lines follow the class list, and Fixture_Base leaves none.
    EXPECT_EQ(toUtf8(session.settings.FailedClasses),
              "  Fixture_AllTypes\n  Fixture_AllTypes\n  Fixture_NoSuchClass\n");
    // Two records for three failure lines: a conversion failure is logged by the converter and
    // does not go through errorReport.
    EXPECT_EQ(session.recordsOf("Tarnwick::errorReport"),
              (std::vector<std::string>{"[Warning] ZvTarnwick.exe!Tarnwick::errorReport| There has been a general "
                                        "failure.",
                                        "[Warning] ZvTarnwick.exe!Tarnwick::errorReport| No such class defined."}));
}

// Whatever stands at the document's name, which the log names before the
// document exists, belongs to someone else: another name is drawn, and
// what was planted stays as it was.
TEST(CaptureRun, DocumentNameThatIsTakenGetsAnotherName) {
    for (const char* planted : {"symbolic link", "hard link", "file"}) {
        SCOPED_TRACE(planted);
        CaptureSession session;
        // Must be read before the run, which replaces the document name in the settings when it
        // draws another.
        const std::string first = session.documentPath();
        const std::string victim = session.log.folder().file("victim");
        test::writeBytes(victim, "keep");
        if (std::string(planted) == "symbolic link")
            fs::create_symlink(victim, first);
        else if (std::string(planted) == "hard link")
            fs::create_hard_link(victim, first);
        else
            test::writeBytes(first, "planted");
        EXPECT_EQ(session.run({u"Fixture_Base"}), 1) << toUtf8(session.settings.ErrorText);
        const std::string made = session.documentPath();
        EXPECT_NE(made, first);
        // The new name stays in the same folder and keeps the time stamp; only a further part
        // after a dash is added.
        EXPECT_EQ(fs::path(made).parent_path(), fs::path(first).parent_path());
        EXPECT_TRUE(fs::path(made).filename().string().starts_with("ZvTarnwick-20260102-030405-")) << made;
        EXPECT_TRUE(session.document().find("<CIM ") != std::string::npos) << "the document went to the new name";
        const auto records = session.recordsOf("Tarnwick::dumpList");
        ASSERT_FALSE(records.empty());
        EXPECT_EQ(records.front(), "[Warning] ZvTarnwick.exe!Tarnwick::dumpList| File exists already, file=" + first +
                                       "; trying file=" + made + ".");
        // Both kinds of link lead to this file, so writing through the taken name would have
        // changed its content.
        EXPECT_EQ(test::readBytes(victim), "keep");
        // symlink_status looks at the name itself without following it, so a link that had been
        // replaced by a file would be noticed. A hard link counts as a regular file.
        EXPECT_EQ(fs::symlink_status(first).type(),
                  std::string(planted) == "symbolic link" ? fs::file_type::symlink : fs::file_type::regular);
    }
}

TEST(CaptureRun, DocumentThatCannotBeOpenedEndsTheCaptureBeforeAnyQuery) {
    CaptureSession session;
    // The folder named missing is never created, so the open fails with error 2, no such file or
    // directory, which is the code in the error text.
    session.settings.TempFileName = session.log.folder().wide("missing/doc.xml");
    EXPECT_EQ(session.run({u"Fixture_Base"}), 0);
    EXPECT_EQ(toUtf8(session.settings.ErrorText), "Failed to capture, error=0x00000002.");
    EXPECT_EQ(session.recordsOf("Tarnwick::dumpList"),
              std::vector<std::string>{"[Error] ZvTarnwick.exe!Tarnwick::dumpList| Failed to open a file, file=" +
                                       session.documentPath() + "."});
    EXPECT_TRUE(session.plan.queriesRun.empty());
    EXPECT_EQ(session.console, "");
    EXPECT_EQ(session.settings.QueryCount, 0);
}

TEST(CaptureRun, DocumentFileNameWithPercentSignsIsNotAFormat) {
    CaptureSession session;
    // If the path were used as a format, its conversions would read arguments that do not exist,
    // and %n would even write through one. The record must show the name unchanged.
    session.settings.TempFileName = session.log.folder().wide("missing/%s%d%n.xml");
    EXPECT_EQ(session.run({u"Fixture_Base"}), 0);
    EXPECT_EQ(session.recordsOf("Tarnwick::dumpList"),
              std::vector<std::string>{"[Error] ZvTarnwick.exe!Tarnwick::dumpList| Failed to open a file, file=" +
                                       session.documentPath() + "."});
}

// A document cut short must not pass for a complete one: the capture fails,
// nothing is counted or reported as generated, and the part is removed.
TEST(CaptureRun, FailedWriteFailsTheCapture) {
    // Made before the fork, so that parent and child know the same path. The report is the only
    // way the child's findings reach the parent.
    test::TempFolder report;
    const std::string reportPath = report.file("report");
    // The size limit holds for a whole process and every file it writes, so it is set in a child
    // and leaves the other tests alone.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // SIGXFSZ is ignored so that a write beyond the limit fails with an error instead of killing
    // the child. The child makes no assertions and ends with _exit, since returning from the test
    // body would let it run the remaining tests a second time.
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        std::string out;
        {
            // Asks for enough instances to take the document past the 16384 bytes allowed below;
            // the limit is set only once the session has been built.
            CaptureSession session(2000, LOG_LEVEL_INFORMATION);
            const rlimit limit{16384, 16384};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            session.run({u"Fixture_Generated"});
            // The bar parts the result fields from the log records. The remark about a document
            // left behind appears only if the file still exists, so its absence in the comparison
            // shows that the part was removed.
            out = std::to_string(session.result) + "\n" + toUtf8(session.settings.ErrorText) + "\n" +
                  std::to_string(session.settings.QueryCount) + "\n" + session.console +
                  (std::filesystem::exists(session.documentPath()) ? "document left\n" : "") + "|";
            for (const std::string& r : session.recordsOf("Tarnwick::dumpList"))
                out += r + "\n";
            const rlimit none{RLIM_INFINITY, RLIM_INFINITY};
            ::setrlimit(RLIMIT_FSIZE, &none);
        } // _exit runs no destructors: the session's folder goes here.
        test::writeBytes(reportPath, out);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    const std::string out = test::readBytes(reportPath);
    const std::size_t bar = out.find('|');
    ASSERT_NE(bar, std::string::npos) << out;
    // Result 0, the error text and a query count of 0, then nothing, as the console stayed empty.
    // The code 0x1b is 27, EFBIG on Linux: file too large.
    EXPECT_EQ(out.substr(0, bar), "0\nFailed to capture, error=0x0000001b.\n0\n");
    const std::string records = out.substr(bar + 1);
    EXPECT_NE(records.find("[Error] ZvTarnwick.exe!Tarnwick::dumpList| Failed to write a file, file="),
              std::string::npos)
        << records;
    EXPECT_NE(records.find(".xml, error=0x0000001b.\n"), std::string::npos) << records;
    // The statistics belong to a finished document, so a failed write must end the capture before
    // they are logged.
    EXPECT_EQ(records.find("Statistics"), std::string::npos) << records;
}

} // namespace
} // namespace zv
