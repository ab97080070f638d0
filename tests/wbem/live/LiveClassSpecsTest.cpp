/*
 * Checks that the class specs hold together and agree with the providers and with the class list
 * installed next to the program. The specs are read as one full list, where superclasses must come
 * first, and as two groups: the ZVX_ classes, which need a provider, and the CIM base classes,
 * which must have none. The order of the ZVX_ group is also the order expected in the installed
 * list.
 */
#include <fstream>
#include <set>

#include <gtest/gtest.h>

#include "LiveFixture.h"
#include "LiveModelCheck.h"
#include "wbem/live/LiveClassSpecs.h"
#include "wbem/live/LiveProviders.h"

namespace zv::wbem::live::testing {
namespace {

TEST(LiveClassSpecs, SuperclassesComeFirstAndNamesAreUnique) {
    std::set<std::u16string> known;
    // The set holds the names met so far, so a superclass that appears later in the list counts as
    // missing. A class without a superclass has an empty name there and passes.
    for (const ClassSpec& spec : liveClassSpecs()) {
        EXPECT_TRUE(spec.superclass.empty() || known.count(spec.superclass) == 1)
            << u8(spec.name) << " before " << u8(spec.superclass);
        EXPECT_TRUE(known.insert(spec.name).second) << u8(spec.name) << " twice";
        // Starts afresh for each class: a property may be declared again in a subclass, but not
        // twice in one class.
        std::set<std::u16string> own;
        for (const PropertySpec& p : spec.properties)
            EXPECT_TRUE(own.insert(p.name).second) << u8(spec.name) << "." << u8(p.name);
    }
}

// The keys of each live class, as the CIM classes define them.
TEST(LiveClassSpecs, KeysOfTheLiveClasses) {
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
    // The comparison is between vectors, so the keys must come in the listed order and not just be
    // the same names.
    for (const auto& [cls, keys] : cases) {
        std::vector<std::string> found;
        for (const PropertySpec& p : effectiveProperties(cls))
            if (p.key)
                found.push_back(u8(p.name));
        EXPECT_EQ(found, keys) << u8(cls);
    }
}

// Only the names of the providers are used and none is opened, so the result does not depend on
// the machine running the test.
TEST(LiveClassSpecs, EveryLiveClassHasAProviderAndDerivesFromCim) {
    std::set<std::u16string> withProvider;
    for (const NamedProvider& entry : makeLiveProviders(LiveSources{}))
        withProvider.insert(entry.className);
    std::set<std::u16string> zvx;
    for (const ClassSpec& spec : zvxClassSpecs()) {
        zvx.insert(spec.name);
        // With a start position of 0, rfind can match only at the beginning, so this tests for the
        // prefix.
        EXPECT_EQ(spec.superclass.rfind(u"CIM_", 0), 0u) << u8(spec.name);
    }
    // Set equality works both ways: it finds a class without a provider and a provider for a class
    // that has no spec.
    EXPECT_EQ(withProvider, zvx);
    for (const ClassSpec& spec : cimBaseClassSpecs())
        EXPECT_EQ(withProvider.count(spec.name), 0u) << u8(spec.name) << " is abstract";
}

TEST(LiveClassSpecs, DefaultClassListNextToTheProgramNamesTheLiveClasses) {
    std::ifstream in(std::filesystem::path(ZV_PROGRAM_PATH).parent_path() / "ZvTarnwick.cfg");
    ASSERT_TRUE(in) << "the build copies the class list next to the program";
    std::string line;
    // The first line is a header and is taken off here, so that the loop below collects class
    // names only.
    ASSERT_TRUE(std::getline(in, line));
    EXPECT_EQ(line.rfind("# ", 0), 0u);
    // At most 254 characters, not counting the line break that getline removes.
    EXPECT_LT(line.size(), 255u); // read as one piece
    std::vector<std::string> names;
    while (std::getline(in, line))
        names.push_back(line);
    std::vector<std::string> expected;
    for (const ClassSpec& spec : zvxClassSpecs())
        expected.push_back(u8(spec.name));
    // The order counts as well as the names, so a class added to the specs needs its line at the
    // same place in the installed file.
    EXPECT_EQ(names, expected);
}

} // namespace
} // namespace zv::wbem::live::testing
