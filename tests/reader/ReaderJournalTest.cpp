// Records that reach the journal through its socket, as the delivery's do,
// read back by the reader from the local journal: two runs of one process
// in the same second are told apart by their RUN_ID alone.

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/TestJournal.h"
#include "reader/ReaderRun.h"
#include "reader/SyntheticDelivery.h"

namespace zv {
namespace {

std::string randomRunId() {
    std::random_device device;
    std::string id;
    for (int i = 0; i < 32; ++i)
        id += "0123456789abcdef"[device() % 16];
    return id;
}

TEST(ReaderJournal, RunIdSeparatesTwoRunsOfOneProcessInOneSecond) {
    ZV_REQUIRE_TEST_JOURNAL();
    test::SyntheticRun a;
    a.document = test::noisyDocument(150000, 31);
    a.runId = randomRunId();
    test::SyntheticRun b = a;
    b.document = test::noisyDocument(150000, 32);
    b.runId = randomRunId();
    const auto ea = test::deliveryEntries(a);
    const auto eb = test::deliveryEntries(b);
    ASSERT_EQ(ea.size(), eb.size());
    std::vector<test::JournalFields> both;
    for (std::size_t i = 0; i < ea.size(); ++i) {
        both.push_back(eb[i]);
        both.push_back(ea[i]);
    }
    const test::ProcessResult sent = test::sendToJournal(both);
    ASSERT_EQ(sent.exitCode, 0) << sent.err;
    std::system("journalctl --sync >/dev/null 2>&1");

    for (const test::SyntheticRun* run : {&a, &b}) {
        const test::ProcessResult listed = test::runReader({"list", "--json", "--run-id", run->runId});
        ASSERT_EQ(listed.exitCode, 0) << listed.err;
        const auto lines = test::parseJsonLines(listed.out);
        ASSERT_EQ(lines.size(), 1u) << listed.out;
        EXPECT_EQ(lines[0].at("verdict"), "complete");
        EXPECT_EQ(lines[0].at("run_id"), run->runId);
        EXPECT_EQ(lines[0].at("records_found"), std::to_string(ea.size()));

        const test::ProcessResult document = test::runReader({"extract", "--stdout", "--run-id", run->runId});
        ASSERT_EQ(document.exitCode, 0) << document.err;
        EXPECT_TRUE(document.out == run->document);
    }
}

} // namespace
} // namespace zv
