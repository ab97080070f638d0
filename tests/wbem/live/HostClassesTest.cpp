// The one-instance classes: computer system, operating system and the
// association between them.

#include <gtest/gtest.h>

#include "LiveFixture.h"
#include "LiveModelCheck.h"
#include "wbem/live/LiveClassTable.h"
#include "wbem/live/HostIdentity.h"
#include "wbem/live/ObjectPath.h"

namespace zv::test {
using namespace zv::wbem;
using namespace zv::wbem::live;
namespace {

using Values = std::map<std::string, std::string>;

// GoogleTest builds a new fixture object for each test, so each test starts with its own empty
// tree. A test that does not call writeMachine() sees only what the fake machine calls answer,
// such as the host name, kernel and clock, which is how the tests for absent files work.
class HostClasses : public ::testing::Test {
protected:
    // Fills the tree with values chosen so that similar sources give different results. The
    // expected texts in the tests are derived from these files together with the fixed answers of
    // fakeMachine(), so a change here must be carried into them.
    void writeMachine() const {
        tree.write("etc/os-release", "# written by the distribution\n"
                                     "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"
                                     "NAME=\"Debian GNU/Linux\"\n"
                                     "VERSION_ID=\"12\"\n");
        // The line break at the end is not part of the value: the expected OtherIdentifyingInfo
        // has the 32 digits only.
        tree.write("etc/machine-id", "0123456789abcdef0123456789abcdef\n");
        tree.write("sys/class/dmi/id/sys_vendor", "QEMU\n");
        tree.write("sys/class/dmi/id/product_name", "Standard PC (Q35 + ICH9, 2009)\n");
        // The btime is the same second as the fake clock, so LastBootUpTime and LocalDateTime
        // differ only in their fraction. The processes figure of 4242 is not the expected
        // NumberOfProcesses, which is 2, so a count taken from this line would fail.
        tree.write("proc/stat", "cpu  10 20 30 40\nintr 1 2 3\nbtime 1700000000\nprocesses 4242\n");
        // MemFree and MemAvailable differ, which shows which one is used: FreePhysicalMemory is
        // expected to be 8000000, the available figure, and not 1000000.
        tree.write("proc/meminfo", "MemTotal:       16000000 kB\nMemFree:         1000000 kB\n"
                                   "MemAvailable:    8000000 kB\nSwapTotal:       2000000 kB\n"
                                   "SwapFree:        1500000 kB\n");
        tree.write("proc/loadavg", "0.52 0.58 1.25 2/1234 56789\n");
        tree.write("proc/1/stat", "1 (init) S 0\n");
        tree.write("proc/99/stat", "99 (x) S 1\n");
        // A folder in proc whose name is no number must not be counted as a process. With 1 and 99
        // above it the expected count stays 2.
        tree.makeDirectory("proc/self");
        // An uptime of one second would put the boot at 23:13:19 local time. The expected 23:13:20
        // therefore shows that btime decides.
        tree.write("proc/uptime", "1.0 2.0\n");
    }

    // Takes an rvalue so that a test can pass a provider made in the same expression. The size
    // check does not stop the test, so an empty result must give an empty Instance here, as
    // front() on an empty vector is undefined.
    Instance only(Provider&& provider) const {
        std::vector<Instance> all = enumerate(provider);
        EXPECT_EQ(all.size(), 1u);
        return all.empty() ? Instance{} : all.front();
    }

    FixtureTree tree;
};

TEST_F(HostClasses, ComputerSystemFromHostNameMachineIdAndDmi) {
    writeMachine();
    const Instance cs = only(LiveProvider(tree.sources(), openComputerSystem));
    // The whole map is compared, so a non-null property that is not listed fails as well as a
    // wrong or absent one. Nulls do not show up, because described() leaves them out.
    EXPECT_EQ(described(cs), (Values{
                                 {"Caption", "t:fixhost"},
                                 {"CreationClassName", "t:ZVX_ComputerSystem"},
                                 {"Name", "t:fixhost"},
                                 {"NameFormat", "t:IP"},
                                 {"EnabledState", "u:2"},
                                 {"Dedicated", "[u:0]"},
                                 {"OtherIdentifyingInfo", "[t:0123456789abcdef0123456789abcdef]"},
                                 {"IdentifyingDescriptions", "[t:machine-id]"},
                                 {"Manufacturer", "t:QEMU"},
                                 {"Model", "t:Standard PC (Q35 + ICH9, 2009)"},
                             }));
    // The texts above carry only the kind of a value. This checks what they cannot show, such as
    // the declared integer width and that no key is null.
    EXPECT_EQ(modelMismatch(u"ZVX_ComputerSystem", cs), "");
}

TEST_F(HostClasses, ComputerSystemWithoutOptionalFilesHasNulls) {
    const Instance cs = only(LiveProvider(tree.sources(), openComputerSystem));
    const Values values = described(cs);
    // A count of 0 means null or not set at all, since described() treats the two alike.
    EXPECT_EQ(values.count("OtherIdentifyingInfo"), 0u);
    EXPECT_EQ(values.count("IdentifyingDescriptions"), 0u);
    EXPECT_EQ(values.count("Manufacturer"), 0u);
    EXPECT_EQ(values.count("Model"), 0u);
    EXPECT_EQ(values.at("Name"), "t:fixhost");
}

TEST_F(HostClasses, OperatingSystemFromOsReleaseProcAndKernel) {
    writeMachine();
    const Instance os = only(LiveProvider(tree.sources(), openOperatingSystem));
    // Some figures are sums: TotalVirtualMemorySize is 16000000 + 2000000 = 18000000, and
    // FreeVirtualMemory is MemAvailable 8000000 + SwapFree 1500000 = 9500000. Both times are
    // 1700000000, which is 22:13:20 UTC on 14 November 2023, moved one hour east to 23:13:20 with
    // the offset +060.
    EXPECT_EQ(described(os), (Values{
                                 {"Caption", "t:Debian GNU/Linux 12 (bookworm)"},
                                 {"CSCreationClassName", "t:ZVX_ComputerSystem"},
                                 {"CSName", "t:fixhost"},
                                 {"CreationClassName", "t:ZVX_OperatingSystem"},
                                 {"Name", "t:Debian GNU/Linux 12 (bookworm)"},
                                 {"EnabledState", "u:2"},
                                 {"OSType", "u:36"},
                                 {"Version", "t:6.1.0-fix"},
                                 {"OSArchitecture", "t:x86_64"},
                                 {"LastBootUpTime", "t:20231114231320.000000+060"},
                                 {"LocalDateTime", "t:20231114231320.250000+060"},
                                 {"CurrentTimeZone", "i:60"},
                                 {"NumberOfProcesses", "u:2"},
                                 {"TotalSwapSpaceSize", "u:2000000"},
                                 {"TotalVirtualMemorySize", "u:18000000"},
                                 {"FreeVirtualMemory", "u:9500000"},
                                 {"FreePhysicalMemory", "u:8000000"},
                                 {"TotalVisibleMemorySize", "u:16000000"},
                                 {"SizeStoredInPagingFiles", "u:2000000"},
                                 {"FreeSpaceInPagingFiles", "u:1500000"},
                                 {"LoadAverage1", "r:0.52"},
                                 {"LoadAverage5", "r:0.58"},
                                 {"LoadAverage15", "r:1.25"},
                             }));
    EXPECT_EQ(modelMismatch(u"ZVX_OperatingSystem", os), "");
}

TEST_F(HostClasses, OperatingSystemReadsUsrLibOsReleaseWhenEtcHasNone) {
    // This file has no PRETTY_NAME, so NAME has to serve for both properties. Its single quotes
    // must be removed just as the double quotes are in the fuller file.
    tree.write("usr/lib/os-release", "NAME='Fix Linux'\n");
    const Values values = described(only(LiveProvider(tree.sources(), openOperatingSystem)));
    EXPECT_EQ(values.at("Caption"), "t:Fix Linux");
    EXPECT_EQ(values.at("Name"), "t:Fix Linux");
}

TEST_F(HostClasses, OperatingSystemOnABareTreeKeepsWhatItCannotReadNull) {
    const Values values = described(only(LiveProvider(tree.sources(), openOperatingSystem)));
    EXPECT_EQ(values.count("Caption"), 0u);
    EXPECT_EQ(values.at("Name"), "t:Linux"); // the documented default of os-release
    // Each of these needs a file the bare tree lacks, and must then be null and not zero. The name
    // is streamed so that a failure tells which one it was.
    for (const char* absent : {"LastBootUpTime", "NumberOfProcesses", "TotalVisibleMemorySize", "FreePhysicalMemory",
                               "TotalVirtualMemorySize", "LoadAverage1"})
        EXPECT_EQ(values.count(absent), 0u) << absent;
    // The local time comes from the clock and calendar calls and not from a file, so it survives a
    // bare tree.
    EXPECT_EQ(values.at("LocalDateTime"), "t:20231114231320.250000+060");
}

TEST_F(HostClasses, RunningOsNamesTheOperatingSystemAndTheComputerSystem) {
    writeMachine();
    const Values values = described(only(LiveProvider(tree.sources(), openRunningOs)));
    // The keys stand in alphabetical order with case ignored: CreationClassName comes before
    // CSCreationClassName, whereas a plain comparison of characters would put the capital S first.
    EXPECT_EQ(values.at("Antecedent"),
              "t:root\\ZVX:ZVX_OperatingSystem.CreationClassName=\"ZVX_OperatingSystem\","
              "CSCreationClassName=\"ZVX_ComputerSystem\",CSName=\"fixhost\","
              "Name=\"Debian GNU/Linux 12 (bookworm)\"");
    EXPECT_EQ(values.at("Dependent"),
              "t:root\\ZVX:ZVX_ComputerSystem.CreationClassName=\"ZVX_ComputerSystem\","
              "Name=\"fixhost\"");
    EXPECT_EQ(values.size(), 2u);
}

// The references are built from the same key values the two instances have.
TEST_F(HostClasses, RunningOsReferencesMatchTheKeysOfTheInstances) {
    writeMachine();
    // Builds the expected reference from an enumerated instance. The keys are passed in the order
    // of the class model, which is not the order in the path, so this relies on objectPath() to
    // sort them. The prefix "t:" matches the tag described() puts before text. A key that is not
    // text would make std::get throw and fail the test.
    const auto path = [&](const std::u16string& cls, const Instance& instance) {
        std::vector<std::pair<std::u16string, std::u16string>> keys;
        for (const PropertyDefinition& p : effectiveProperties(cls))
            if (p.key)
                for (const auto& [name, value] : instance.values)
                    if (const CimValue::Scalar* s = value.scalar(); name == p.name && s != nullptr)
                        keys.emplace_back(name, std::get<std::u16string>(*s));
        return "t:" + u8(objectPath(cls, keys));
    };
    const Instance os = only(LiveProvider(tree.sources(), openOperatingSystem));
    const Instance cs = only(LiveProvider(tree.sources(), openComputerSystem));
    const Values link = described(only(LiveProvider(tree.sources(), openRunningOs)));
    EXPECT_EQ(link.at("Antecedent"), path(u"ZVX_OperatingSystem", os));
    EXPECT_EQ(link.at("Dependent"), path(u"ZVX_ComputerSystem", cs));
}

TEST(ObjectPath, EscapesQuotesAndBackslashesInKeyValues) {
    // The key b is given before A and must come out after it. In the values, x"y becomes x\"y and
    // c:\d becomes c:\\d; the C++ literals double these escapes once more.
    EXPECT_EQ(u8(objectPath(u"C", {{u"b", u"x\"y"}, {u"A", u"c:\\d"}})), "root\\ZVX:C.A=\"c:\\\\d\",b=\"x\\\"y\"");
}

} // namespace
} // namespace zv::test
