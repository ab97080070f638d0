// The diff command line: which arguments make a diff, and which do not.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "reader/commands/DiffOptions.h"
#include "support/CaseName.h"

namespace zv {
namespace {

using reader::DiffOptions;

// One row of the table below. Its arguments go to isDiffCommand first, and only where diff is true
// do they go on to parseDiffOptions as well, so problem is not looked at in a row whose diff is
// false.
struct OptionsCase {
    const char* name;
    // The program's own name is left out. The command need not come first: options and their
    // values may stand before it, as in "-", "diff", "--json".
    std::vector<std::string> arguments;
    bool diff;           // the command is diff
    // Holds just the beginning of the expected message, long enough to tell one refusal from
    // another, so the rest of the wording can change without touching the row.
    std::string problem; // empty: accepted
};

class DiffArguments : public ::testing::TestWithParam<OptionsCase> {};

TEST_P(DiffArguments, AcceptedOrRefusedWithTheReason) {
    EXPECT_EQ(reader::isDiffCommand(GetParam().arguments), GetParam().diff);
    // A line with another command is not parsed at all. In ValueNamedDiff the word diff is the
    // value of --host and the command is list.
    if (!GetParam().diff)
        return;
    DiffOptions o;
    const std::string problem = reader::parseDiffOptions(GetParam().arguments, o);
    // The message is cut to the length of the expected beginning. A message shorter than that
    // comes back whole and so differs. The full text is printed on failure.
    EXPECT_EQ(problem.substr(0, GetParam().problem.size()), GetParam().problem) << problem;
    // Needed for the accepted rows: with an empty expectation the line above compares two empty
    // strings and would pass whatever the message was.
    EXPECT_EQ(problem.empty(), GetParam().problem.empty()) << problem;
}

// Each refusal has a row close to an accepted one, so a new rule should bring both. The ids in
// ThreeRuns differ in their last digit, which makes their number the reason and not a repeated id.
// In Database the value -7d begins with a dash and is still taken as the value of --since. An
// equals sign with nothing after it counts as a missing value for --clickhouse.
INSTANTIATE_TEST_SUITE_P(
    Table, DiffArguments,
    ::testing::Values(
        OptionsCase{"Documents", {"diff", "old.xml", "new.xml"}, true, ""},
        OptionsCase{"StandardInput", {"-", "diff", "--json"}, true, ""},
        OptionsCase{"ValueNamedDiff", {"--host", "diff", "list"}, false, ""},
        OptionsCase{"ValueAfterEquals", {"--directory=/x", "diff", "--host=h", "--run-id",
                                         "0123456789abcdef0123456789abcdef"},
                    true, ""},
        OptionsCase{"IgnoreValues", {"diff", "--ignore", "C.P", "--ignore-file=f", "--all", "a", "b"}, true, ""},
        OptionsCase{"OneDocument", {"diff", "old.xml"}, true, "diff takes two documents"},
        OptionsCase{"DocumentsAndSource", {"--directory", "/x", "diff", "a", "b"}, true, "diff takes two documents or"},
        OptionsCase{"ThreeRuns", {"diff", "--run-id", "0123456789abcdef0123456789abcdef", "--run-id",
                                  "0123456789abcdef0123456789abcdee", "--run-id", "0123456789abcdef0123456789abcded"},
                    true, "diff compares two snapshots"},
        OptionsCase{"BadRunId", {"diff", "--run-id", "xyz"}, true, "--run-id takes 32"},
        OptionsCase{"ListOption", {"diff", "--latest"}, true, "--latest does not go with diff"},
        OptionsCase{"IgnoreWithoutValue", {"diff", "--ignore"}, true, "--ignore needs a value"},
        OptionsCase{"AllWithValue", {"diff", "--all=yes"}, true, "--all takes no value"},
        OptionsCase{"Database", {"diff", "--sqlite", "h.db", "--host", "web01", "--since", "-7d"}, true, ""},
        OptionsCase{"DatabaseAndJournal", {"--directory", "/x", "diff", "--sqlite", "h.db"}, true,
                    "--sqlite is the source"},
        OptionsCase{"DatabaseAndDocuments", {"diff", "--sqlite", "h.db", "a", "b"}, true,
                    "diff takes two documents or a source"},
        OptionsCase{"ClickHouse", {"diff", "--clickhouse=http://db:8123/?database=zv", "--run-id",
                                   "0123456789abcdef0123456789abcdef"},
                    true, ""},
        OptionsCase{"ClickHouseBeforeTheCommand", {"--clickhouse", "http://db/", "diff"}, true, ""},
        OptionsCase{"ClickHouseAndJournal", {"-", "diff", "--clickhouse", "http://db/"}, true,
                    "--clickhouse is the source"},
        OptionsCase{"ClickHouseAndDocuments", {"diff", "--clickhouse", "http://db/", "a", "b"}, true,
                    "diff takes two documents or a source"},
        OptionsCase{"BothDatabases", {"diff", "--sqlite", "h.db", "--clickhouse", "http://db/"}, true,
                    "--sqlite or --clickhouse, once"},
        OptionsCase{"ClickHouseWithoutValue", {"diff", "--clickhouse="}, true, "--clickhouse needs a value"},
        OptionsCase{"AcrossHosts", {"diff", "--across-hosts", "golden.xml", "web01.xml"}, true, ""},
        OptionsCase{"AcrossHostsWithValue", {"diff", "--across-hosts=yes"}, true, "--across-hosts takes no value"},
        OptionsCase{"DocumentOptions", {"diff", "--document", "a.xml", "--document=b.xml"}, true, ""},
        OptionsCase{"DocumentOptionAndSource", {"-", "diff", "--document", "a.xml", "b.xml"}, true,
                    "diff takes two documents or a source"},
        OptionsCase{"TwoHosts", {"--directory", "/x", "diff", "--host", "web01", "--host", "web02"}, true, ""},
        OptionsCase{"ThreeHosts", {"diff", "--host", "a", "--host", "b", "--host", "c"}, true,
                    "diff compares a host's snapshots, or two hosts'"}),
    test::CaseName());

} // namespace
} // namespace zv
