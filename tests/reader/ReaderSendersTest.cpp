// Who sent a record, as the journal's own fields say: only the tool, run
// by the expected account, through the journal's native protocol, makes
// deliveries, and each delivery is one sender's. Entries of others are
// counted, never listed, and never change the exit code.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "reader/ReaderRun.h"
#include "reader/SyntheticDelivery.h"
#include "support/CaseName.h"

namespace zv {
namespace {

using test::JournalFields;

constexpr const char* kRunA = "0a1b2c3d4e5f60718293a4b5c6d7e8f9";
constexpr const char* kRunB = "ffeeddccbbaa99887766554433221100";

struct SenderCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> fields; // set; an empty value removes
    bool trusted;
    std::string firstFrom; // as the ignored line names it
};

class ReaderSenders : public ::testing::TestWithParam<SenderCase> {};

// Root's delivery, then one of the same form from the sender of the case.
TEST_P(ReaderSenders, OnlyTheToolOfTheAccountMakesDeliveries) {
    test::SyntheticRun real;
    real.document = test::noisyDocument(120000, 51);
    real.runId = kRunA;
    test::SyntheticRun other;
    other.document = test::noisyDocument(120000, 52);
    other.runId = kRunB;
    other.pid = "4343";
    other.time = "02:31:00";
    other.realtime = real.realtime + 60000000;
    auto entries = test::deliveryEntries(real);
    auto theirs = test::deliveryEntries(other);
    for (JournalFields& e : theirs)
        for (const auto& [name, value] : GetParam().fields) {
            if (value.empty())
                e.remove(name);
            else
                e.set(name, value);
        }
    entries.insert(entries.end(), theirs.begin(), theirs.end());
    const std::string stream = test::exportStream(entries);

    const test::ProcessResult listed = test::runReader({"-", "list", "--json"}, &stream);
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    const auto lines = test::parseJsonLines(listed.out);
    ASSERT_EQ(lines.size(), GetParam().trusted ? 2u : 1u) << listed.out;
    EXPECT_EQ(lines[0].at("run_id"), kRunA);
    EXPECT_EQ(lines[0].at("verdict"), "complete");
    if (GetParam().trusted) {
        EXPECT_EQ(lines[1].at("verdict"), "complete");
        EXPECT_EQ(listed.err, "");
    } else {
        EXPECT_EQ(listed.err, "ZvTarnwickRead: " + std::to_string(theirs.size()) +
                                  " entries from other senders ignored, the first from " + GetParam().firstFrom +
                                  "\n");
    }
    const test::ProcessResult document = test::runReader({"-", "extract", "--stdout", "--run-id", kRunB}, &stream);
    EXPECT_EQ(document.out == other.document, GetParam().trusted);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReaderSenders,
    ::testing::Values(SenderCase{"OtherAccount", {{"_UID", "1000"}}, false, "uid 1000 pid 4343"},
                      SenderCase{"NoAccount", {{"_UID", ""}}, false, "uid ? pid 4343"},
                      SenderCase{"SyslogTransport", {{"_TRANSPORT", "syslog"}}, false, "uid 0 pid 4343"},
                      SenderCase{"StandardOutputTransport", {{"_TRANSPORT", "stdout"}}, false, "uid 0 pid 4343"},
                      SenderCase{"OtherProgramName", {{"_COMM", "logger"}}, false, "uid 0 pid 4343"},
                      SenderCase{"OtherProgramFile", {{"_EXE", "/usr/bin/python3"}}, false, "uid 0 pid 4343"},
                      SenderCase{"ControlCharactersShownSafely", {{"_UID", "1\n2"}, {"_PID", "4\x1b"}}, false,
                                 "uid 1?2 pid 4?"},
                      // The journal misses both when the sender is gone.
                      SenderCase{"SenderGoneBeforeTheJournalLooked", {{"_COMM", ""}, {"_EXE", ""}}, true, ""},
                      // A short-lived program of the account that wrote no record.
                      SenderCase{"GoneSenderWithoutARecord",
                                 {{"_COMM", ""}, {"_EXE", ""}, {"EVENT_ID", ""}, {"DATA", ""}},
                                 false,
                                 "uid 0 pid 4343"},
                      SenderCase{"ProgramFileReplacedWhileRunning", {{"_EXE", "/usr/bin/ZvTarnwick (deleted)"}}, true,
                                 ""}),
    test::CaseName());

// Anyone who reads the journal can copy a RUN_ID: records with it from
// another process are a group of their own and leave the delivery whole.
TEST(ReaderSenders, SameRunIdFromAnotherProcessIsNotPartOfTheDelivery) {
    test::SyntheticRun real;
    real.document = test::noisyDocument(120000, 53);
    real.runId = kRunA;
    test::SyntheticRun copy = real;
    copy.document = test::noisyDocument(1000, 54);
    copy.pid = "5555";
    copy.time = "02:31:00";
    copy.realtime = real.realtime + 1;
    auto entries = test::deliveryEntries(real);
    const auto spoil = test::deliveryEntries(copy);
    entries.insert(entries.begin() + 1, spoil.begin(), spoil.end());
    const std::string stream = test::exportStream(entries);
    const test::ProcessResult listed = test::runReader({"-", "list", "--json", "--run-id", kRunA}, &stream);
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    const auto lines = test::parseJsonLines(listed.out);
    ASSERT_EQ(lines.size(), 2u) << listed.out;
    EXPECT_EQ(lines[0].at("pid"), "4242");
    EXPECT_EQ(lines[0].at("verdict"), "complete");
    EXPECT_EQ(lines[1].at("pid"), "5555");

    const test::ProcessResult other = test::runReader({"-", "list", "--json", "--uid", "1000"}, &stream);
    EXPECT_EQ(other.exitCode, 0);
    EXPECT_TRUE(other.out.empty()) << "root's records are not account 1000's tool's";
    EXPECT_NE(other.err.find(" entries from other senders ignored, the first from uid 0 pid 4242"), std::string::npos)
        << other.err;
}

} // namespace
} // namespace zv
