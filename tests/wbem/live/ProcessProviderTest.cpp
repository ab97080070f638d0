/*
 * Checks how process instances are put together from the stat, cmdline and exe entries below proc,
 * with the boot time taken from proc/stat. The fixture holds two complete processes beside entries
 * that must not give an instance. Tests enumerate through the provider and look processes up by
 * handle, so they do not depend on the order of delivery. Two further tests exercise the stat
 * parser and the mapping of state letters without a provider.
 */
#include <gtest/gtest.h>

#include "LiveFixture.h"
#include "LiveModelCheck.h"
#include "wbem/live/LiveClassTable.h"
#include "wbem/live/ProcessStat.h"

namespace zv::test {
using namespace zv::wbem;
using namespace zv::wbem::live;
namespace {

using Values = std::map<std::string, std::string>;

// Fields 1 to 25 of a stat line; 14/15 user/system ticks, 20 threads,
// 22 start ticks, 23 virtual bytes, 24 resident pages.
const char kInitStat[] = "1 (systemd) S 0 1 1 0 -1 4194560 100 200 3 4 250 130 5 6 20 0 1 0 12 170000000 3000 "
                         "18446744073709551615 1 1 0 0 0\n";
// The command itself contains spaces and parentheses, so it ends at the last closing parenthesis,
// not the first. Splitting the line at spaces would shift all the fields after it.
const char kOddStat[] = "4242 (my (odd) name) R 1 4242 4242 0 -1 0 0 0 0 0 7 3 0 0 20 0 4 0 250050 5000 -1 "
                        "18446744073709551615\n";

// Keys keep the type prefix of the described value, as in t:1. Two instances with the same handle
// would collapse into one entry and show up as a wrong map size.
std::map<std::string, Values> byHandle(const std::vector<Instance>& all) {
    std::map<std::string, Values> out;
    for (const Instance& i : all) {
        Values v = described(i);
        out[v["Handle"]] = v;
    }
    return out;
}

class ProcessFixture : public ::testing::Test {
protected:
    ProcessFixture() {
        tree.write("etc/os-release", "PRETTY_NAME=\"Fix OS 1\"\n");
        tree.write("proc/stat", "cpu 1 2 3\nbtime 1700000000\n");
        tree.write("proc/1/stat", kInitStat);
        // The length is given because the arguments are separated by zero bytes, where a plain C
        // string would end: 10 + 1 + 6 + 1 = 18. The expected command line has a space between the
        // arguments and nothing for the last zero byte.
        tree.write("proc/1/cmdline", std::string_view("/sbin/init\0splash\0", 18));
        tree.symlink("proc/1/exe", "/usr/lib/systemd/systemd");
        tree.write("proc/4242/stat", kOddStat);
        tree.write("proc/4242/cmdline", "");
        // Ended between the listing and the reading: the folder is still
        // there, its files are not.
        tree.write("proc/777/cmdline", "ghost");
        tree.makeDirectory("proc/778");
        // self and uptime are not numbers, so they must not be taken for processes.
        tree.makeDirectory("proc/self");
        tree.write("proc/uptime", "1.0 2.0\n");
    }
    FixtureTree tree;
};

TEST_F(ProcessFixture, ProcessesFromStatAndCmdlineVanishedOnesSkipped) {
    LiveProvider provider(tree.sources(), openProcesses);
    const std::vector<Instance> all = enumerate(provider);
    for (const Instance& p : all)
        EXPECT_EQ(modelMismatch(u"ZVX_Process", p), "");
    const std::map<std::string, Values> processes = byHandle(all);
    ASSERT_EQ(processes.size(), 2u);
    const Values common = {{"CSCreationClassName", "t:ZVX_ComputerSystem"},
                           {"CSName", "t:fixhost"},
                           {"OSCreationClassName", "t:ZVX_OperatingSystem"},
                           {"OSName", "t:Fix OS 1"},
                           {"CreationClassName", "t:ZVX_Process"}};
    Values init = common;
    // One tick is 10 ms here, so 250 user ticks give 2500 and 130 system ticks give 1300. The 3000
    // resident pages of 4096 bytes make 12288000. Boot time 1700000000 is 22:13:20 UTC; 12 ticks
    // add 0.12 s, and the offset of +060 minutes makes it 23:13:20.12 local time.
    init.insert({{"Name", "t:systemd"},
                 {"Handle", "t:1"},
                 {"ExecutionState", "u:4"},
                 {"CreationDate", "t:20231114231320.120000+060"},
                 {"KernelModeTime", "u:1300"},
                 {"UserModeTime", "u:2500"},
                 {"WorkingSetSize", "u:12288000"},
                 {"ProcessId", "u:1"},
                 {"ParentProcessId", "u:0"},
                 {"ThreadCount", "u:1"},
                 {"VirtualSize", "u:170000000"},
                 {"CommandLine", "t:/sbin/init splash"},
                 {"ExecutablePath", "t:/usr/lib/systemd/systemd"}});
    // Empty command line (a kernel thread), unreadable executable, and a
    // resident size the kernel reports as -1.
    Values odd = common;
    // The 250050 start ticks are 2500.5 s, or 41 min 40.5 s, after boot at 23:13:20 local time,
    // which gives 23:55:00.5. WorkingSetSize, CommandLine and ExecutablePath are left out because
    // they have to be null.
    odd.insert({{"Name", "t:my (odd) name"},
                {"Handle", "t:4242"},
                {"ExecutionState", "u:3"},
                {"CreationDate", "t:20231114235500.500000+060"},
                {"KernelModeTime", "u:30"},
                {"UserModeTime", "u:70"},
                {"ProcessId", "u:4242"},
                {"ParentProcessId", "u:1"},
                {"ThreadCount", "u:4"},
                {"VirtualSize", "u:5000"}});
    EXPECT_EQ(processes.at("t:1"), init);
    EXPECT_EQ(processes.at("t:4242"), odd);
}

TEST_F(ProcessFixture, WithoutBootTimeTheCreationDateIsNull) {
    // Replaces the fixture's proc/stat by one without a btime line. The process must still be
    // delivered, with its other values intact.
    tree.write("proc/stat", "cpu 1 2 3\n");
    LiveProvider provider(tree.sources(), openProcesses);
    const std::map<std::string, Values> processes = byHandle(enumerate(provider));
    ASSERT_EQ(processes.size(), 2u);
    EXPECT_EQ(processes.at("t:1").count("CreationDate"), 0u);
    EXPECT_EQ(processes.at("t:1").at("UserModeTime"), "u:2500");
}

// A process ending while the cursor is open is skipped, not half-filled.
TEST_F(ProcessFixture, ProcessEndingDuringTheEnumerationIsSkipped) {
    LiveProvider provider(tree.sources(), openProcesses);
    auto cursor = provider.open();
    Instance first;
    ASSERT_TRUE(cursor->next(first));
    const std::string seen = described(first)["Handle"];
    // Removes whichever process was not delivered first, so the test holds for either order. The
    // folder goes away after the cursor was opened, and next then has to report the end instead of
    // an instance.
    std::filesystem::remove_all(tree.root() / "proc" / (seen == "t:1" ? "4242" : "1"));
    Instance other;
    EXPECT_FALSE(cursor->next(other));
}

TEST(ProcessStat, StatLinesAreParsedOrRefused) {
    ProcessStat stat;
    ASSERT_TRUE(parseProcessStat(kOddStat, stat));
    EXPECT_EQ(stat.command, "my (odd) name");
    EXPECT_EQ(stat.state, 'R');
    EXPECT_EQ(stat.residentPages, -1);
    EXPECT_EQ(stat.startTicks, 250050u);
    // Refused in turn: an empty line, a command without its closing parenthesis, too few fields,
    // and a process id that is not a number.
    for (const char* bad : {"", "12 (cut", "12 (short) S 1 2 3", "x (name) S 0 1 1 0 -1 0 0 0 0 0 7 3 0 0 20 0 4 0 5 6 7"})
        EXPECT_FALSE(parseProcessStat(bad, stat)) << bad;
}

TEST(ProcessStat, StateLettersMapToExecutionStates) {
    // Letters without a mapping, such as W and ?, give 0.
    const std::pair<char, std::uint16_t> cases[] = {{'R', 3}, {'S', 4}, {'D', 4}, {'I', 4}, {'T', 8},
                                                    {'t', 8}, {'Z', 7}, {'X', 7}, {'W', 0}, {'?', 0}};
    for (const auto& [letter, state] : cases)
        EXPECT_EQ(executionState(letter), state) << letter;
}

} // namespace
} // namespace zv::test
