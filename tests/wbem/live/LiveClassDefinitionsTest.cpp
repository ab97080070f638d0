#include <fstream>
#include <set>

#include <gtest/gtest.h>

#include "LiveFixture.h"
#include "LiveModelCheck.h"
#include "text/AsciiCase.h"
#include "wbem/live/LiveClassDefinitions.h"
#include "wbem/live/LiveClasses.h"
#include "wbem/live/LiveProviders.h"

namespace zv::test {
using namespace zv::wbem;
using namespace zv::wbem::live;
namespace {

TEST(LiveClassDefinitions, SuperclassesComeFirstAndNamesAreUnique) {
    std::set<std::u16string> known;
    for (const ClassDefinition& definition : liveClassDefinitions()) {
        EXPECT_TRUE(definition.superclass.empty() || known.count(definition.superclass) == 1)
            << u8(definition.name) << " before " << u8(definition.superclass);
        EXPECT_TRUE(known.insert(definition.name).second) << u8(definition.name) << " twice";
        std::set<std::u16string> own;
        for (const PropertyDefinition& p : definition.properties)
            EXPECT_TRUE(own.insert(p.name).second) << u8(definition.name) << "." << u8(p.name);
    }
}

// The service builds the live classes only for a name that may be one.
TEST(LiveClassDefinitions, EveryLiveClassMayBeNamedInAnyCase) {
    for (const ClassDefinition& definition : liveClassDefinitions()) {
        EXPECT_TRUE(mayBeLiveClass(definition.name)) << u8(definition.name);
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
        std::vector<std::string> found;
        for (const PropertyDefinition& p : effectiveProperties(cls))
            if (p.key)
                found.push_back(u8(p.name));
        EXPECT_EQ(found, keys) << u8(cls);
    }
}

TEST(LiveClassDefinitions, EveryLiveClassHasAProviderAndDerivesFromCim) {
    std::set<std::u16string> withProvider;
    for (const NamedProvider& entry : makeLiveProviders(LiveSources{}))
        withProvider.insert(entry.className);
    std::set<std::u16string> zvx;
    for (const ClassDefinition& definition : zvxClassDefinitions()) {
        zvx.insert(definition.name);
        EXPECT_EQ(definition.superclass.rfind(u"CIM_", 0), 0u) << u8(definition.name);
    }
    EXPECT_EQ(withProvider, zvx);
    for (const ClassDefinition& definition : cimBaseClassDefinitions())
        EXPECT_EQ(withProvider.count(definition.name), 0u) << u8(definition.name) << " is abstract";
}

TEST(LiveClassDefinitions, DefaultClassListNextToTheProgramNamesTheLiveClasses) {
    std::ifstream in(std::filesystem::path(ZV_PROGRAM_PATH).parent_path() / "ZvTarnwick.cfg");
    ASSERT_TRUE(in) << "the build copies the class list next to the program";
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    EXPECT_EQ(line.rfind("# ", 0), 0u);
    EXPECT_LT(line.size(), 255u); // read as one piece
    std::vector<std::string> names;
    while (std::getline(in, line))
        names.push_back(line);
    std::vector<std::string> expected;
    for (const ClassDefinition& definition : zvxClassDefinitions())
        expected.push_back(u8(definition.name));
    EXPECT_EQ(names, expected);
}

} // namespace
} // namespace zv::test
