#pragma once
// The journal the delivery tests write to and read back from: only the
// private one that scripts/with-test-journal.sh starts, never the machine's.

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace zv::test {

// Empty when the private test journal listens; otherwise why it cannot be used.
std::string testJournalUnavailable();

using JournalEntry = std::map<std::string, std::string>;

// The entries of the Zv Tarnwick source written by this process with the
// given STRING_8 and STRING_9, in journal order, once at least `expected`
// are there or after some seconds of waiting. A pid other than 0 names
// the process that wrote them.
std::vector<JournalEntry> readDelivery(const std::string& date, const std::string& time, std::size_t expected,
                                       int pid = 0);

} // namespace zv::test

#define ZV_REQUIRE_TEST_JOURNAL()                                                                \
    do {                                                                                         \
        const std::string zvWhy = ::zv::test::testJournalUnavailable();                          \
        if (!zvWhy.empty()) {                                                                    \
            if (std::getenv("ZV_TEST_JOURNAL") != nullptr)                                       \
                FAIL() << zvWhy;                                                                 \
            GTEST_SKIP() << zvWhy;                                                               \
        }                                                                                        \
    } while (false)
