// The host of a document, learnt instance by instance: the computer
// system's name and machine id, else the server the instances name.

#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "document/DocumentHost.h"
#include "document/DocumentParser.h"
#include "reader/SnapshotDocuments.h"
#include "support/CaseName.h"
#include "text/Utf.h"

namespace zv::document {
namespace {

// The two flags are array first, then null. A scalar is neither and carries exactly one value,
// even when that value is the empty string.
ParsedProperty scalar(std::u16string name, std::u16string value) {
    return ParsedProperty{std::move(name), u"string", false, false, {std::move(value)}};
}

ParsedProperty array(std::u16string name, std::vector<std::u16string> values) {
    return ParsedProperty{std::move(name), u"string", true, false, std::move(values)};
}

// A null property has no values at all. With isArray set it is a null array, which differs from an
// empty array, whose null flag stays false.
ParsedProperty null(std::u16string name, bool isArray = false) {
    return ParsedProperty{std::move(name), u"string", isArray, true, {}};
}

// The second field stays empty, so no expected host can come from it; only the class name, the
// server and the properties are left to learn from.
ParsedInstance instance(std::u16string className, std::u16string server, std::vector<ParsedProperty> properties) {
    return ParsedInstance{std::move(className), u"", std::move(server), std::move(properties)};
}

// The default server is not empty, so a case that falls back from the Name to the server shows up
// as SRV and not as an empty host.
ParsedInstance system(std::vector<ParsedProperty> properties, std::u16string server = u"SRV") {
    return instance(u"ZVX_ComputerSystem", std::move(server), std::move(properties));
}

// Carries a Name that must not turn up as a host, since only the Name of a computer system counts.
ParsedInstance other(std::u16string server) {
    return instance(u"ZVX_OperatingSystem", std::move(server), {scalar(u"Name", u"not the host")});
}

// The expected outcome after all instances are learnt. fromSystem is true only where host came
// from the system's Name; a server name or an empty host leaves it false. An empty machineId means
// none was found.
struct HostCase {
    const char* name;
    std::vector<ParsedInstance> instances;
    std::u16string host;
    bool fromSystem;
    std::u16string machineId;
};

void PrintTo(const HostCase& c, std::ostream* os) {
    *os << c.name;
}

// The two arrays belong together by position. The first machine-id stands at index 1, so the id is
// the value at index 1, 0123abcd; the second one at index 2 must not replace it with y. This must
// stay defined above kCases, which copies it during static initialisation.
const std::vector<ParsedProperty> kIdentified = {
    scalar(u"Name", u"web01"),
    array(u"OtherIdentifyingInfo", {u"x", u"0123abcd", u"y"}),
    array(u"IdentifyingDescriptions", {u"serial", u"machine-id", u"machine-id"}),
};

// The host is the first system's Name if that holds one non-empty value, else the first non-empty
// server in the order of the instances. In NullNameLeavesTheServer, A is learnt first and the
// system's own server B does not displace it; in ServerAfterTheSystem the system names nothing, so
// LATER still counts. In MachineIdBeyondTheValues the description sits at index 1 but there is
// only one value, so the id stays empty. Class and property names match in any case, the
// description only exactly.
const HostCase kCases[] = {
    {"SystemAfterOtherInstances", {other(u"A"), other(u"B"), system(kIdentified), other(u"C")}, u"web01", true,
     u"0123abcd"},
    {"NamesInAnyCase",
     {instance(u"zvx_computersystem", u"SRV",
               {scalar(u"NAME", u"web01"), array(u"otheridentifyinginfo", {u"id"}),
                array(u"IDENTIFYINGDESCRIPTIONS", {u"machine-id"})})},
     u"web01", true, u"id"},
    {"NoSystemFirstServerNamed", {other(u""), other(u"A"), other(u"B")}, u"A", false, u""},
    {"NothingNamed", {other(u""), other(u"")}, u"", false, u""},
    {"NoInstances", {}, u"", false, u""},
    {"NullNameLeavesTheServer", {other(u"A"), system({null(u"Name")}, u"B")}, u"A", false, u""},
    {"EmptyNameLeavesTheServer", {system({scalar(u"Name", u"")}, u"B"), other(u"C")}, u"B", false, u""},
    {"NameOfMoreThanOneValueIsNone", {system({array(u"Name", {u"a", u"b"})})}, u"SRV", false, u""},
    {"OnlyTheFirstSystemCounts",
     {system({null(u"Name")}), system({scalar(u"Name", u"second"), array(u"OtherIdentifyingInfo", {u"id"}),
                                       array(u"IdentifyingDescriptions", {u"machine-id"})})},
     u"SRV", false, u""},
    {"ServerAfterTheSystem", {system({}, u""), other(u"LATER")}, u"LATER", false, u""},
    {"MachineIdNeedsBothArrays",
     {system({scalar(u"Name", u"h"), array(u"OtherIdentifyingInfo", {u"id"}),
              null(u"IdentifyingDescriptions", true)})},
     u"h", true, u""},
    {"MachineIdBeyondTheValues",
     {system({scalar(u"Name", u"h"), array(u"OtherIdentifyingInfo", {u"id"}),
              array(u"IdentifyingDescriptions", {u"serial", u"machine-id"})})},
     u"h", true, u""},
    {"MachineIdDescriptionIsExact",
     {system({scalar(u"Name", u"h"), array(u"OtherIdentifyingInfo", {u"id"}),
              array(u"IdentifyingDescriptions", {u"Machine-ID"})})},
     u"h", true, u""},
};

class DocumentHostLearns : public ::testing::TestWithParam<HostCase> {};

TEST_P(DocumentHostLearns, FromTheInstancesInOrder) {
    const HostCase& c = GetParam();
    // A fresh host for each case, fed in the listed order, because the result depends on which
    // system and which server come first.
    DocumentHost host;
    for (const ParsedInstance& i : c.instances)
        host.learn(i);
    EXPECT_EQ(toUtf8(host.host()), toUtf8(c.host));
    // Tells a host taken from the Name apart from a server that happens to have the same text.
    EXPECT_EQ(host.hostFromSystem(), c.fromSystem);
    EXPECT_EQ(toUtf8(host.machineId()), toUtf8(c.machineId));
}

INSTANTIATE_TEST_SUITE_P(Instances, DocumentHostLearns, ::testing::ValuesIn(kCases), test::CaseName());

// As a document's parse hands the instances on: the parser reuses its
// instance, so what is learnt must be kept, not pointed to.
TEST(DocumentHost, LearntWhileTheDocumentIsParsed) {
    // The path names srv while the Name is web01, so the host expected below also shows that the
    // Name wins over the server.
    const std::string computer = test::cimInstance(
        "ZVX_ComputerSystem", "\\\\srv\\root\\ZVX:ZVX_ComputerSystem.Name=\"web01\"",
        test::cimProperty("Name", "string", "web01") +
            "  <PROPERTY.ARRAY NAME=\"OtherIdentifyingInfo\" TYPE=\"string\">\r\n   <VALUE.ARRAY>\r\n"
            "     <VALUE>0123abcd</VALUE>\r\n   </VALUE.ARRAY>\r\n  </PROPERTY.ARRAY>\r\n"
            "  <PROPERTY.ARRAY NAME=\"IdentifyingDescriptions\" TYPE=\"string\">\r\n   <VALUE.ARRAY>\r\n"
            "     <VALUE>machine-id</VALUE>\r\n   </VALUE.ARRAY>\r\n  </PROPERTY.ARRAY>\r\n");
    // Comes second so that the parser refills its instance after the host has learnt from the
    // first one. A host that only pointed into that instance would no longer reliably read web01
    // below.
    const std::string after =
        test::cimInstance("ZVX_OperatingSystem", "\\\\other\\root\\ZVX:ZVX_OperatingSystem.Name=\"os\"",
                          test::cimProperty("Name", "string", "os"));
    DocumentHost host;
    std::size_t seen = 0;
    DocumentParser parser([&](const ParsedInstance& i) {
        host.learn(i);
        ++seen;
        // Returning true lets the parse go on; false would stop it before the second instance.
        return true;
    });
    ASSERT_TRUE(parser.feed(test::cimDocument(computer + after)) && parser.finish()) << parser.error();
    EXPECT_EQ(seen, 2u);
    EXPECT_TRUE(host.systemSeen());
    EXPECT_EQ(toUtf8(host.host()), "web01");
    EXPECT_EQ(toUtf8(host.machineId()), "0123abcd");
}

} // namespace
} // namespace zv::document
