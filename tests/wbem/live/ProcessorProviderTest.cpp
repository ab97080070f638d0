/*
 * Checks how processor instances are built from the paragraphs of proc/cpuinfo, with clock speeds
 * taken from the cpufreq files where these exist. One sample covers a processor with cpufreq, one
 * without, and one that lacks the name, vendor and clock lines. The mapping from brand name to
 * family number is tested apart from the provider through a table of names.
 */
#include <gtest/gtest.h>

#include "LiveFixture.h"
#include "LiveModelCheck.h"
#include "wbem/live/ProcessorFamily.h"
#include "wbem/live/LiveClassTable.h"

namespace zv::test {
using namespace zv::wbem;
using namespace zv::wbem::live;
namespace {

using Values = std::map<std::string, std::string>;

// Blank lines separate the paragraphs. The last one, with Hardware and Revision, has no processor
// line and must not become a fourth instance.
const char kCpuInfo[] = "processor\t: 0\n"
                        "vendor_id\t: GenuineIntel\n"
                        "model name\t: Intel(R) Xeon(R) CPU E5-2680 v4 @ 2.40GHz\n"
                        "stepping\t: 1\n"
                        "cpu MHz\t\t: 2394.454\n"
                        "flags\t\t: fpu vme de\n"
                        "\n"
                        "processor\t: 1\n"
                        "vendor_id\t: GenuineIntel\n"
                        "model name\t: Intel(R) Xeon(R) CPU E5-2680 v4 @ 2.40GHz\n"
                        "stepping\t: 1\n"
                        "cpu MHz\t\t: 2394.454\n"
                        "\n"
                        "processor\t: 2\n"
                        "BogoMIPS\t: 108.00\n"
                        "CPU implementer\t: 0x41\n"
                        "\n"
                        "Hardware\t: BCM2835\n"
                        "Revision\t: a02082\n";

TEST(ProcessorProvider, OneInstancePerLogicalProcessorWithClockFromCpufreqOrCpuinfo) {
    FixtureTree tree;
    tree.write("proc/cpuinfo", kCpuInfo);
    // cpufreq counts in kHz while the model wants MHz, so 2600000 becomes 2600 and 3300000 becomes
    // 3300. The current value also has to win over the 2394.454 in cpuinfo.
    tree.write("sys/devices/system/cpu/cpu0/cpufreq/scaling_cur_freq", "2600000\n");
    tree.write("sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq", "3300000\n");
    LiveProvider provider(tree.sources(), openProcessors);
    const std::vector<Instance> cpus = enumerate(provider);
    ASSERT_EQ(cpus.size(), 3u);
    const Values common = {
        {"EnabledState", "u:2"},        {"SystemCreationClassName", "t:ZVX_ComputerSystem"},
        {"SystemName", "t:fixhost"},    {"CreationClassName", "t:ZVX_Processor"},
        {"Role", "t:Central Processor"}, {"CPUStatus", "u:1"},
    };
    Values first = common;
    first.insert({{"Name", "t:Intel(R) Xeon(R) CPU E5-2680 v4 @ 2.40GHz"},
                  {"DeviceID", "t:CPU0"},
                  {"Family", "u:179"},
                  {"MaxClockSpeed", "u:3300"},
                  {"CurrentClockSpeed", "u:2600"},
                  {"Stepping", "t:1"},
                  {"Manufacturer", "t:GenuineIntel"}});
    Values second = first;
    second["DeviceID"] = "t:CPU1";
    second.erase("MaxClockSpeed"); // no cpufreq folder
    // Without cpufreq the cpu MHz line is used, and 2394.454 loses its fraction. It describes the
    // current clock only, so the maximum stays null.
    second["CurrentClockSpeed"] = "u:2394";
    Values third = common;
    // With no model name the family falls back to 2, the same value an unrecognised name gets.
    // Name, manufacturer, stepping and both clock speeds stay null.
    third.insert({{"DeviceID", "t:CPU2"}, {"Family", "u:2"}});
    EXPECT_EQ(described(cpus[0]), first);
    EXPECT_EQ(described(cpus[1]), second);
    EXPECT_EQ(described(cpus[2]), third);
    for (const Instance& cpu : cpus)
        EXPECT_EQ(modelMismatch(u"ZVX_Processor", cpu), "");
}

TEST(ProcessorFamily, BrandNamesMapToTheFamilyValues) {
    // Several names differ in a small part only: Core(TM)2 from Core(TM) i5 and i7, and Athlon 64
    // from Athlon II. The 64 in the EPYC name must not lead to the Athlon 64 family. Unknown and
    // empty names give 2.
    const std::pair<const char*, std::uint16_t> cases[] = {
        {"Intel(R) Core(TM) i7-8650U CPU @ 1.90GHz", 198},
        {"Intel(R) Core(TM) i5-4590 CPU @ 3.30GHz", 205},
        {"Intel(R) Core(TM)2 Duo CPU     E8400  @ 3.00GHz", 191},
        {"Intel(R) Xeon(R) Gold 6248 CPU @ 2.50GHz", 179},
        {"Intel(R) Celeron(R) CPU N3060 @ 1.60GHz", 15},
        {"Intel(R) Atom(TM) CPU  C2750  @ 2.40GHz", 43},
        {"AMD Opteron(tm) Processor 6176", 132},
        {"AMD Athlon(tm) 64 X2 Dual Core Processor 4200+", 131},
        {"AMD Athlon(tm) II X2 250 Processor", 29},
        {"AMD EPYC 7B13 64-Core Processor", 2},
        {"", 2},
    };
    for (const auto& [name, family] : cases)
        EXPECT_EQ(processorFamily(name), family) << name;
}

} // namespace
} // namespace zv::test
