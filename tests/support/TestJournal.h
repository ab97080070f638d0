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

// The entries of the Zv Tarnwick source that match every "NAME=value" of
// `matches`, once at least `expected` are there or after some seconds.
std::vector<JournalEntry> readEntries(const std::vector<std::string>& matches, std::size_t expected);

// A datagram socket of the test bound at a path, standing in for a journal:
// it takes records and keeps them unread until asked.
class StandInJournal {
public:
    explicit StandInJournal(const std::string& path);
    ~StandInJournal();
    StandInJournal(const StandInJournal&) = delete;
    StandInJournal& operator=(const StandInJournal&) = delete;

    bool bound() const { return fd_ >= 0; }
    // The next datagram waiting, empty when none is.
    std::string receive() const;
    // Gone: the socket closed and its name removed.
    void vanish();

private:
    std::string path_;
    int fd_ = -1;
};

// The private test journald, for tests of a journal that stalls or dies.
// Each refuses (returns false) unless the journald is the one that
// scripts/with-test-journal.sh started in this mount namespace, so the
// machine's own journald is never signalled. Such tests must not run
// beside other journal tests.
bool pauseTestJournal();
bool resumeTestJournal();
// Kills it, removes what it stored and starts a new one that listens,
// keeping its entries in memory ("volatile") or nowhere ("none"), with
// `settings` ("Name=value" lines of journald.conf) on top.
bool restartTestJournalEmpty(const std::string& storage = "volatile", const std::string& settings = "");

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
