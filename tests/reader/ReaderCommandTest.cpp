// The reader's command line as a user meets it: what extract writes where,
// the filters, standard output, and the exit codes of usage and sources.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "reader/Collector.h"
#include "reader/ReaderRun.h"
#include "reader/SyntheticDelivery.h"
#include "support/CaseName.h"
#include "support/Files.h"
#include "support/TempFolder.h"

namespace zv {
namespace {

constexpr const char* kRunA = "0a1b2c3d4e5f60718293a4b5c6d7e8f9";
constexpr const char* kRunB = "ffeeddccbbaa99887766554433221100";

// Two complete deliveries a minute apart, the first with a RUN_ID.
struct TwoRuns {
    test::SyntheticRun a;
    test::SyntheticRun b;
    std::string stream;

    TwoRuns() {
        a.document = test::noisyDocument(80000, 21);
        a.runId = kRunA;
        b.document = test::noisyDocument(60000, 22);
        b.hostname = "../beta host\xC3\xA9";
        b.time = "02:31:00";
        b.pid = "98765";
        b.realtime = a.realtime + 60000000;
        auto entries = test::deliveryEntries(a);
        const auto more = test::deliveryEntries(b);
        entries.insert(entries.end(), more.begin(), more.end());
        stream = test::exportStream(entries);
    }
};

TEST(ReaderCommand, ExtractNamesDocumentsSafelyAndNeverOverwrites) {
    const TwoRuns runs;
    test::TempFolder out;
    const test::ProcessResult first = test::runReader({"-", "extract", "--output", out.path()}, &runs.stream);
    ASSERT_EQ(first.exitCode, 0) << first.err;
    const std::vector<std::string> expected{"_._beta_host_-20261224-023100-98765.xml",
                                            "alpha-20261224-023000-0a1b2c3d.xml"};
    ASSERT_EQ(test::filesIn(out.path()), expected) << "no host name makes a path or hides a file; RUN_ID or process ID";
    EXPECT_EQ(test::readBytes(out.file(expected[1])), runs.a.document);

    test::writeBytes(out.file(expected[1]), "mine");
    std::filesystem::remove(out.file(expected[0]));
    const test::ProcessResult again = test::runReader({"-", "extract", "--output", out.path()}, &runs.stream);
    EXPECT_EQ(again.exitCode, 3);
    EXPECT_NE(again.err.find(out.file(expected[1]) + " exists; not overwritten"), std::string::npos) << again.err;
    EXPECT_EQ(test::readBytes(out.file(expected[1])), "mine");
    EXPECT_EQ(test::readBytes(out.file(expected[0])), runs.b.document) << "the others are still written";
    EXPECT_EQ(test::filesIn(out.path()).size(), 2u) << "nothing left behind";
}

TEST(ReaderCommand, ProgressLineOnlyOnATerminal) {
    const TwoRuns runs;
    test::TempFolder folder;
    const std::string journal = folder.file("remote-alpha.journal");
    ASSERT_EQ(test::writeJournalFile(journal, runs.stream), "");
    std::filesystem::create_directories(folder.file("tty"));
    std::filesystem::create_directories(folder.file("pipe"));
    const std::string command = test::readerPath() + " --file " + journal + " extract --output " + folder.file("tty");
    const test::ProcessResult tty = test::runProcess({"/usr/bin/script", "-qec", command, "/dev/null"});
    ASSERT_EQ(tty.exitCode, 0) << tty.out;
    const std::string bytes = std::to_string(runs.a.document.size() + runs.b.document.size());
    EXPECT_NE(tty.out.find("\r2 of 2 deliveries extracted, " + bytes + " bytes"), std::string::npos) << tty.out;

    const test::ProcessResult pipe = test::runReader({"--file", journal, "extract", "--output", folder.file("pipe")});
    ASSERT_EQ(pipe.exitCode, 0) << pipe.err;
    EXPECT_EQ(pipe.err.find("deliveries extracted"), std::string::npos) << pipe.err;
}

TEST(ReaderCommand, StdoutTakesExactlyOneDelivery) {
    const TwoRuns runs;
    const test::ProcessResult one = test::runReader({"-", "extract", "--stdout", "--run-id", kRunA}, &runs.stream);
    ASSERT_EQ(one.exitCode, 0) << one.err;
    EXPECT_TRUE(one.out == runs.a.document);

    const test::ProcessResult two = test::runReader({"-", "extract", "--stdout"}, &runs.stream);
    EXPECT_EQ(two.exitCode, 1);
    EXPECT_TRUE(two.out.empty());
}

struct FilterCase {
    const char* name;
    std::vector<std::string> filter;
    std::vector<std::string> hosts; // as listed
};

class ReaderFilters : public ::testing::TestWithParam<FilterCase> {};

TEST_P(ReaderFilters, SelectByTheFirstRecord) {
    const TwoRuns runs;
    std::vector<std::string> args{"-", "list", "--json"};
    args.insert(args.end(), GetParam().filter.begin(), GetParam().filter.end());
    const test::ProcessResult r = test::runReader(args, &runs.stream);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> hosts;
    for (const auto& line : test::parseJsonLines(r.out))
        hosts.push_back(line.at("host"));
    EXPECT_EQ(hosts, GetParam().hosts);
    if (hosts.empty()) {
        EXPECT_EQ(r.err, "No deliveries selected.\n");
    }
}

// 1798079400 is 2026-12-24 02:30:00 UTC.
INSTANTIATE_TEST_SUITE_P(
    Table, ReaderFilters,
    ::testing::Values(FilterCase{"None", {}, {"alpha", "../beta host\xC3\xA9"}},
                      FilterCase{"Host", {"--host", "alpha"}, {"alpha"}},
                      FilterCase{"HostNobodyHas", {"--host", "gamma"}, {}},
                      FilterCase{"RunId", {"--run-id", "0A1B2C3D4E5F60718293A4B5C6D7E8F9"}, {"alpha"}},
                      FilterCase{"SinceInclusive", {"--since", "@1798079460"}, {"../beta host\xC3\xA9"}},
                      FilterCase{"UntilInclusive", {"--until=@1798079400"}, {"alpha"}},
                      FilterCase{"SinceAfterBoth", {"--since", "@1798079461"}, {}},
                      FilterCase{"UntilADayBefore", {"--until", "2026-12-23"}, {}},
                      FilterCase{"SinceADayBefore", {"--since", "2026-12-23 23:59"}, {"alpha", "../beta host\xC3\xA9"}}),
    test::CaseName());

struct UsageCase {
    const char* name;
    std::vector<std::string> arguments;
    int exitCode;
};

class ReaderUsage : public ::testing::TestWithParam<UsageCase> {};

TEST_P(ReaderUsage, ExitCode) {
    const std::string empty;
    const test::ProcessResult r = test::runReader(GetParam().arguments, &empty);
    EXPECT_EQ(r.exitCode, GetParam().exitCode) << r.err;
    if (GetParam().exitCode == 1) {
        EXPECT_NE(r.err.find("usage: ZvTarnwickRead"), std::string::npos) << r.err;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReaderUsage,
    ::testing::Values(UsageCase{"NoCommand", {"-"}, 1}, UsageCase{"TwoCommands", {"list", "extract"}, 1},
                      UsageCase{"UnknownOption", {"list", "--jsn"}, 1},
                      UsageCase{"TwoKindsOfSource", {"-", "--directory", "/tmp", "list"}, 1},
                      UsageCase{"ExtractWithoutOutput", {"-", "extract"}, 1},
                      UsageCase{"OutputAndStdout", {"-", "extract", "--stdout", "--output", "/tmp"}, 1},
                      UsageCase{"JsonWithExtract", {"-", "extract", "--stdout", "--json"}, 1},
                      UsageCase{"ShortRunId", {"-", "list", "--run-id", "0a1b2c3d"}, 1},
                      UsageCase{"BadDate", {"-", "list", "--since", "2026-02-30"}, 1},
                      UsageCase{"MissingValue", {"-", "list", "--host"}, 1},
                      UsageCase{"EmptyStream", {"-", "list"}, 0},
                      UsageCase{"MissingFolder", {"--directory", "/nonexistent/zv", "list"}, 2},
                      UsageCase{"MissingFile", {"--file", "/nonexistent/zv.journal", "list"}, 2},
                      UsageCase{"MissingOutputFolder", {"-", "extract", "--output", "/nonexistent/zv"}, 2}),
    test::CaseName());

TEST(ReaderCommand, MalformedStreamKeepsWhatCameBefore) {
    const TwoRuns runs;
    const std::string stream = runs.stream + "not a field\n";
    const test::ProcessResult r = test::runReader({"-", "list"}, &stream);
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_NE(r.err.find("standard input: a field name with a byte that no name has at byte"), std::string::npos)
        << r.err;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2) << r.out;
}

} // namespace
} // namespace zv
