// The comparison of two snapshots, on instances made here: what counts as
// the same instance, what as a change, and that holding either side gives
// the same report.

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "reader/drift/Drift.h"
#include "support/CaseName.h"
#include "text/Utf.h"

namespace zv {
namespace {

using reader::drift::Change;
using reader::drift::ChangeKind;
using reader::drift::Drift;
using reader::drift::IgnoreList;
using reader::drift::ParsedInstance;
using reader::drift::ParsedProperty;
using reader::drift::Side;

// One value, neither array nor null. The type is a parameter of its own so that a row can change
// the type and keep the text, as TypeChangedTextSame does.
ParsedProperty scalar(std::u16string name, std::u16string type, std::u16string value) {
    return ParsedProperty{std::move(name), std::move(type), false, false, {std::move(value)}};
}
ParsedProperty text(std::u16string name, std::u16string value) {
    return scalar(std::move(name), u"string", std::move(value));
}
// The type is uint16 whatever the values are. An empty list gives an array without elements, which
// is not the same as null.
ParsedProperty array(std::u16string name, std::vector<std::u16string> values) {
    return ParsedProperty{std::move(name), u"uint16", true, false, std::move(values)};
}
ParsedProperty null(std::u16string name) {
    return ParsedProperty{std::move(name), u"string", false, true, {}};
}

// Builds an instance of the computer HOST. An empty path stands for an instance without a key, as
// in the rows with class L, which can then be matched by its values alone. The properties are
// taken by value, so the insertion below changes this function's own list.
ParsedInstance instance(std::u16string className, std::u16string path, std::vector<ParsedProperty> properties) {
    // As the document writes them, system properties first.
    properties.insert(properties.begin(), text(u"__SERVER", u"HOST"));
    return ParsedInstance{std::move(className), std::move(path), u"HOST", std::move(properties)};
}

// Writes a value the way the expected lines spell it: an array of 1 and 2 gives [1,2], a single
// value its bare text. The type is not written, which is why a change from uint32 to uint64 reads
// "7 -> 7". Null is handled first because it has no values and would otherwise look like empty
// text.
std::string described(const ParsedProperty& p) {
    if (p.null)
        return "null";
    std::string out;
    for (const std::u16string& v : p.values)
        out += (out.empty() ? "" : ",") + toUtf8(v);
    return p.array ? "[" + out + "]" : out;
}

// Turns a change into one line that can be sorted and compared. Added and removed instances go by
// their path, or by their class name where the path is empty, so two keyless instances of one
// class give the same line. A failed class is named together with the side on which it failed.
std::string described(const Change& c) {
    switch (c.kind) {
    case ChangeKind::Added:
        return "added " + toUtf8(c.path.empty() ? c.className : c.path);
    case ChangeKind::Removed:
        return "removed " + toUtf8(c.path.empty() ? c.className : c.path);
    case ChangeKind::Changed:
        return "changed " + toUtf8(c.path) + " " + toUtf8(c.property) + " " + described(c.before) + " -> " +
               described(c.after);
    case ChangeKind::Failed:
        return "failed " + toUtf8(c.className) + (c.failedIn == Side::Old ? " old" : " new");
    }
    // Reached only if kind holds none of the four values above; the text matches no expected line,
    // so such a change fails its row.
    return "?";
}

// The two sides of a comparison, with the classes whose query failed on each. The failed lists
// have defaults, so most rows give the instances alone.
struct Snapshots {
    std::vector<ParsedInstance> before;
    std::vector<ParsedInstance> after;
    std::vector<std::u16string> failedBefore = {};
    std::vector<std::u16string> failedAfter = {};
};

// The changes, sorted, and the exit bits, with `held` held.
std::vector<std::string> compared(const Snapshots& s, Side held, const IgnoreList& ignore, int& bits) {
    std::vector<std::string> changes;
    // Each change is turned into text inside the callback, so nothing here relies on the Change
    // object once the call has returned.
    Drift drift(ignore, [&](const Change& c) { changes.push_back(described(c)); });
    // The failed classes are given before any instance, so they are known when an instance without
    // a partner has to be judged.
    drift.setFailed(s.failedBefore, s.failedAfter);
    // The held side goes in completely before the other side is compared one instance at a time.
    // With Side::Old held, every instance of before is held and those of after are compared; with
    // Side::New it is the other way round.
    for (const ParsedInstance& i : held == Side::Old ? s.before : s.after)
        drift.hold(held, i);
    for (const ParsedInstance& i : held == Side::Old ? s.after : s.before)
        drift.compare(i);
    // Whether a held instance has no partner is settled only after the last compare, so finish
    // comes after both loops and before the bits are read.
    drift.finish();
    bits = drift.bits();
    // The order of the reports may depend on the side held. Sorting lets one expected list serve
    // both directions.
    std::sort(changes.begin(), changes.end());
    return changes;
}

// One comparison with its expected outcome. The same changes and bits are expected from both
// directions, so a row has no field for the side held.
struct DriftCase {
    const char* name;
    Snapshots snapshots;
    std::vector<std::string> changes; // sorted
    // A sum of 1 for added, 2 for removed, 4 for changed and 8 for failed, each counted once
    // however many changes there are. EscapedQuoteInKey has one changed and one removed instance:
    // 4 + 2 = 6. KeylessMatchedByValues has one added and two removed: 1 + 2 = 3.
    int bits;
    // Entries for the ignore list, each a class or a class and a property joined by a dot.
    std::vector<std::u16string> ignored = {};
};

const std::u16string kPkg = u"root\\ZVX:ZVX_SoftwareIdentity.InstanceID=\"dpkg:zlib1g\"";

class DriftCases : public ::testing::TestWithParam<DriftCase> {};

TEST_P(DriftCases, SameChangesWhicheverSideIsHeld) {
    IgnoreList ignore;
    // A refused entry would leave the row running without its ignore list, so the test stops here
    // instead.
    for (const std::u16string& entry : GetParam().ignored)
        ASSERT_TRUE(ignore.add(entry));
    for (const Side held : {Side::Old, Side::New}) {
        // No row expects -1, so bits that were never set cannot pass for a result.
        int bits = -1;
        // The sides are not swapped in the report: values read old to new, and a changed instance
        // carries the new snapshot's path, C.NAME and not C.Name in EscapedQuoteInKey, whichever
        // side is held.
        EXPECT_EQ(compared(GetParam().snapshots, held, ignore, bits), GetParam().changes)
            << (held == Side::Old ? "old side held" : "new side held");
        EXPECT_EQ(bits, GetParam().bits);
    }
}

// Class, property and key names match without regard to case, but key values do not. A property
// missing on one side counts as null, so StaysNull, null before and absent after, is no change. In
// KeylessMatchedByValues the old side has a, a, b and the new side a, c: one pair of a matches,
// which leaves a and b removed and c added. A class that failed on one side gives a single failed
// line and no removals; one that failed on both gives no such line, and its instances are compared
// as usual.
INSTANTIATE_TEST_SUITE_P(
    Table, DriftCases,
    ::testing::Values(
        DriftCase{"Unchanged",
                  {{instance(u"ZVX_SoftwareIdentity", kPkg, {text(u"VersionString", u"1.2")})},
                   {instance(u"ZVX_SoftwareIdentity", kPkg, {text(u"VersionString", u"1.2")})}},
                  {},
                  0},
        DriftCase{"ValueChanged",
                  {{instance(u"ZVX_SoftwareIdentity", kPkg, {text(u"Name", u"zlib1g"), text(u"VersionString", u"1.2")})},
                   {instance(u"ZVX_SoftwareIdentity", kPkg, {text(u"Name", u"zlib1g"), text(u"VersionString", u"1.3")})}},
                  {"changed " + toUtf8(kPkg) + " VersionString 1.2 -> 1.3"},
                  4},
        // The service compares names without regard to case; a package
        // whose class or property name changed case is the same package.
        DriftCase{"NamesDifferOnlyInCase",
                  {{instance(u"ZVX_SoftwareIdentity", kPkg, {text(u"VersionString", u"1.2")})},
                   {instance(u"zvx_softwareidentity", u"root\\zvx:zvx_softwareidentity.instanceid=\"dpkg:zlib1g\"",
                             {text(u"versionstring", u"1.2")})}},
                  {},
                  0},
        DriftCase{"KeyValueDiffersInCase",
                  {{instance(u"C", u"C.Name=\"abc\"", {})}, {instance(u"C", u"C.Name=\"ABC\"", {})}},
                  {"added C.Name=\"ABC\"", "removed C.Name=\"abc\""},
                  3},
        DriftCase{"EscapedQuoteInKey",
                  {{instance(u"C", u"C.Name=\"a\\\"b\",Other=\"x\"", {text(u"V", u"1")}),
                    instance(u"C", u"C.Name=\"a\\\"B\"", {})},
                   {instance(u"C", u"C.NAME=\"a\\\"b\",OTHER=\"x\"", {text(u"V", u"2")})}},
                  {"changed C.NAME=\"a\\\"b\",OTHER=\"x\" V 1 -> 2", "removed C.Name=\"a\\\"B\""},
                  6},
        DriftCase{"PropertyAppearsAndDisappears",
                  {{instance(u"C", u"C.K=1", {text(u"Gone", u"x"), null(u"StaysNull")})},
                   {instance(u"C", u"C.K=1", {text(u"New", u"y")})}},
                  {"changed C.K=1 Gone x -> null", "changed C.K=1 New null -> y"},
                  4},
        DriftCase{"TypeChangedTextSame",
                  {{instance(u"C", u"C.K=1", {scalar(u"V", u"uint32", u"7")})},
                   {instance(u"C", u"C.K=1", {scalar(u"V", u"uint64", u"7")})}},
                  {"changed C.K=1 V 7 -> 7"},
                  4},
        // Values compare in their typed form, as the loader compares them.
        DriftCase{"SameValueInOtherDigits",
                  {{instance(u"C", u"C.K=1", {scalar(u"R", u"real32", u"1.500000"), array(u"A", {u"07"})})},
                   {instance(u"C", u"C.K=1", {scalar(u"R", u"real32", u"1.5"), array(u"A", {u"7"})})}},
                  {},
                  0},
        DriftCase{"ArrayComparedAsWhole",
                  {{instance(u"C", u"C.K=1", {array(u"A", {u"1", u"2"}), array(u"Same", {})})},
                   {instance(u"C", u"C.K=1", {array(u"A", {u"1", u"2", u"3"}), array(u"Same", {})})}},
                  {"changed C.K=1 A [1,2] -> [1,2,3]"},
                  4},
        DriftCase{"KeylessMatchedByValues",
                  {{instance(u"L", u"", {text(u"V", u"a")}), instance(u"L", u"", {text(u"V", u"a")}),
                    instance(u"L", u"", {text(u"V", u"b")})},
                   {instance(u"L", u"", {text(u"v", u"a")}), instance(u"L", u"", {text(u"V", u"c")})}},
                  {"added L", "removed L", "removed L"},
                  3},
        DriftCase{"KeylessVolatileValueLeftOut",
                  {{instance(u"L", u"", {text(u"V", u"a"), text(u"Free", u"1")})},
                   {instance(u"L", u"", {text(u"V", u"a"), text(u"Free", u"2")})}},
                  {},
                  0,
                  {u"L.Free"}},
        DriftCase{"SameInstanceListedTwice",
                  {{instance(u"C", u"C.K=1", {}), instance(u"C", u"C.K=1", {})},
                   {instance(u"C", u"C.K=1", {}), instance(u"C", u"C.K=1", {})}},
                  {},
                  0},
        DriftCase{"SystemPropertiesNotCompared",
                  {{instance(u"C", u"C.K=1", {text(u"__PATH", u"\\\\OLD\\root\\ZVX:C.K=1")})},
                   {instance(u"C", u"C.K=1", {text(u"__PATH", u"\\\\NEW\\root\\ZVX:C.K=1")})}},
                  {},
                  0},
        DriftCase{"IgnoredPropertyAndClass",
                  {{instance(u"ZVX_OperatingSystem", u"OS.K=1", {text(u"FreePhysicalMemory", u"1"), text(u"V", u"a")}),
                    instance(u"ZVX_Process", u"P.Handle=\"1\"", {})},
                   {instance(u"ZVX_OperatingSystem", u"OS.K=1", {text(u"FreePhysicalMemory", u"2"), text(u"V", u"b")}),
                    instance(u"ZVX_Process", u"P.Handle=\"2\"", {})}},
                  {"changed OS.K=1 V a -> b"},
                  4,
                  {u"zvx_operatingsystem.freephysicalmemory", u"ZVX_PROCESS"}},
        // A failed query is no removal of what the class held.
        DriftCase{"ClassFailedInOneSnapshot",
                  {{instance(u"ZVX_LocalFileSystem", u"FS.Name=\"/\"", {}), instance(u"C", u"C.K=1", {})},
                   {instance(u"C", u"C.K=1", {})},
                   {},
                   {u"zvx_localfilesystem"}},
                  {"failed zvx_localfilesystem new"},
                  8},
        DriftCase{"ClassFailedInBoth",
                  {{instance(u"F", u"F.K=1", {text(u"V", u"a")})},
                   {instance(u"F", u"F.K=1", {text(u"V", u"b")})},
                   {u"F"},
                   {u"f"}},
                  {"changed F.K=1 V a -> b"},
                  4}),
    test::CaseName());

// Checks that memory follows the held side alone, however many instances the other side has. The
// callback is empty because the changes themselves do not matter here.
TEST(Drift, HoldsOnlyTheSideHeld) {
    IgnoreList ignore;
    Drift drift(ignore, [](const Change&) {});
    drift.hold(Side::New, instance(u"C", u"C.K=1", {}));
    // The keys run from 0 to 99, so one instance, K=1, meets the held one and the other 99 have no
    // partner. Neither kind may add to what is held, and the count stays at 1.
    for (int i = 0; i < 100; ++i)
        drift.compare(instance(u"C", u"C.K=" + fromUtf8(std::to_string(i)), {}));
    EXPECT_EQ(drift.held(), 1u);
}

} // namespace
} // namespace zv
