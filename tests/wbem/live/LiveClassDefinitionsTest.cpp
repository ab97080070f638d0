/*
 * Checks the table of live classes against the things that must agree with it: the class
 * definitions built from it, the name filter, the providers and the class list installed next to
 * the program. Inherited properties are resolved with effectiveProperties(), so the key test
 * covers the whole superclass chain. The order of the table matters twice, since superclasses must
 * precede their subclasses and the installed list must name the ZVX_ classes in table order. Part
 * of the checking is done by static_assert, so a break there stops the build and not the test run.
 */
#include <fstream>
#include <set>

#include <gtest/gtest.h>

#include "LiveFixture.h"
#include "LiveModelCheck.h"
#include "text/AsciiCase.h"
#include "wbem/live/LiveClassTable.h"
#include "wbem/live/LiveClasses.h"

namespace zv::test {
using namespace zv::wbem;
using namespace zv::wbem::live;
namespace {

TEST(LiveClassDefinitions, SuperclassesComeFirstAndNamesAreUnique) {
    std::set<std::u16string> known;
    for (const ClassDefinition& definition : liveClassDefinitions()) {
        // The superclass is looked up before the class itself is added, so a class that names
        // itself as its superclass fails too. Passing for each definition also rules out cycles,
        // on which the walk in effectiveProperties() would not end.
        EXPECT_TRUE(definition.superclass.empty() || known.count(definition.superclass) == 1)
            << u8(definition.name) << " before " << u8(definition.superclass);
        EXPECT_TRUE(known.insert(definition.name).second) << u8(definition.name) << " twice";
        // Names need to be unique only within one class. A subclass may declare an inherited
        // property again, and effectiveProperties() then lets it replace the inherited one.
        std::set<std::u16string> own;
        for (const PropertyDefinition& p : definition.properties)
            EXPECT_TRUE(own.insert(p.name).second) << u8(definition.name) << "." << u8(p.name);
    }
}

// The service builds the live classes only for a name that may be one.
TEST(LiveClassDefinitions, EveryLiveClassMayBeNamedInAnyCase) {
    for (const ClassDefinition& definition : liveClassDefinitions()) {
        EXPECT_TRUE(mayBeLiveClass(definition.name)) << u8(definition.name);
        // Only the case changes here, because CIM class names are compared without regard to it. A
        // filter that matched the exact spelling would pass the check above and fail this one.
        std::u16string lower = definition.name;
        for (char16_t& c : lower)
            c = lowerAscii(c);
        EXPECT_TRUE(mayBeLiveClass(lower)) << u8(lower);
    }
    for (const char16_t* other : {u"", u"CIM", u"Zv_NoSuchClass", u"ZVXProcess", u"Win32_Process", u"__Namespace"})
        EXPECT_FALSE(mayBeLiveClass(other)) << u8(other);
}

// The keys of each live class, as the CIM classes define them.
TEST(LiveClassDefinitions, KeysOfTheLiveClasses) {
    // The order inside each list counts, as vectors are compared. Properties of the topmost
    // superclass come first, which is why CreationClassName does not lead in most of the lists.
    const std::pair<const char16_t*, std::vector<std::string>> cases[] = {
        {u"ZVX_ComputerSystem", {"CreationClassName", "Name"}},
        {u"ZVX_OperatingSystem", {"CSCreationClassName", "CSName", "CreationClassName", "Name"}},
        {u"ZVX_Processor", {"SystemCreationClassName", "SystemName", "CreationClassName", "DeviceID"}},
        {u"ZVX_LocalFileSystem", {"CSCreationClassName", "CSName", "CreationClassName", "Name"}},
        {u"ZVX_NetworkPort", {"SystemCreationClassName", "SystemName", "CreationClassName", "DeviceID"}},
        {u"ZVX_Process",
         {"CSCreationClassName", "CSName", "OSCreationClassName", "OSName", "CreationClassName", "Handle"}},
        {u"ZVX_SoftwareIdentity", {"InstanceID"}},
        {u"ZVX_RunningOS", {"Antecedent", "Dependent"}},
    };
    for (const auto& [cls, keys] : cases) {
        // An unknown class has no effective properties, so a class dropped from the table shows up
        // here as an empty list of keys.
        std::vector<std::string> found;
        for (const PropertyDefinition& p : effectiveProperties(cls))
            if (p.key)
                found.push_back(u8(p.name));
        EXPECT_EQ(found, keys) << u8(cls);
    }
}

// Keeps the order of the table, which the comparison with the installed class list depends on.
std::vector<std::u16string> zvxClassNames() {
    std::vector<std::u16string> names;
    for (const LiveClass& row : kLiveClasses)
        if (row.name.starts_with(u"ZVX_"))
            names.emplace_back(row.name);
    return names;
}

TEST(LiveClassDefinitions, EveryLiveClassHasAProviderAndDerivesFromCim) {
    std::set<std::u16string> withProvider;
    for (const NamedProvider& entry : makeLiveProviders(LiveSources{}))
        withProvider.insert(entry.className);
    const std::vector<std::u16string> zvx = zvxClassNames();
    // Comparing sets finds a class without a provider as well as a provider without a class. The
    // order in which providers are made does not matter.
    EXPECT_EQ(withProvider, std::set<std::u16string>(zvx.begin(), zvx.end()));
    for (const LiveClass& row : kLiveClasses) {
        if (row.name.starts_with(u"ZVX_"))
            EXPECT_TRUE(row.superclass.starts_with(u"CIM_")) << u8(std::u16string(row.name));
        else
            EXPECT_EQ(row.open, nullptr) << u8(std::u16string(row.name)) << " is abstract";
    }
}

// A provider writes only what its class or a superclass declares; a value
// for anything else does not compile.
static_assert(table_detail::declares(kProcessClass, u"ProcessId"));
static_assert(table_detail::declares(kProcessClass, u"Caption"));
static_assert(!table_detail::declares(kProcessClass, u"InterfaceIndex"));
// A class that is not in the table gives false and not a compile error inside declares() itself.
static_assert(!table_detail::declares(u"ZVX_NoSuchClass", u"Caption"));

TEST(LiveClassDefinitions, DefaultClassListNextToTheProgramNamesTheLiveClasses) {
    std::ifstream in(std::filesystem::path(ZV_PROGRAM_PATH).parent_path() / "ZvTarnwick.cfg");
    // This must be an ASSERT: without an open file the reads below would only add misleading
    // failures.
    ASSERT_TRUE(in) << "the build copies the class list next to the program";
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    EXPECT_EQ(line.rfind("# ", 0), 0u);
    // The size leaves out the line break, so the longest header allowed has 254 characters.
    EXPECT_LT(line.size(), 255u); // read as one piece
    std::vector<std::string> names;
    // Lines are taken as they are, so a blank line or a stray space would count as a name and fail
    // the comparison. A line break at the very end adds no entry.
    while (std::getline(in, line))
        names.push_back(line);
    std::vector<std::string> expected;
    for (const std::u16string& name : zvxClassNames())
        expected.push_back(u8(name));
    EXPECT_EQ(names, expected);
}

} // namespace
} // namespace zv::test
