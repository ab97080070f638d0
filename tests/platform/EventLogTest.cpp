#include "platform/EventLog.h"

#include <cerrno>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/DeliveryFiles.h"
#include "support/Files.h"
#include "support/TestJournal.h"

namespace zv::platform {
namespace {

// Comes back as the RUN_ID field of each record whose fields are checked below.
constexpr std::u16string_view kDelivery = u"0123456789abcdef0123456789abcdef";

// The second record sent fails with an I/O error.
int g_sent = 0;
// A plain function has nowhere to keep its count, so the count lives in g_sent and a test must set
// it to 0 before the first record. The failing call returns before sendmsg, so nothing of that
// record reaches the socket.
ssize_t failSecondSend(int fd, const msghdr* message, int flags) {
    if (++g_sent == 2) {
        errno = EIO;
        return -1;
    }
    return ::sendmsg(fd, message, flags);
}

class EventSourceTest : public ::testing::Test {
protected:
    // The event log at the stand-in journal of the test.
    EventLogSystem standIn(const test::StandInJournal& journal) const {
        // EXPECT rather than ASSERT, because ASSERT returns without a value and this method has a
        // result.
        EXPECT_TRUE(journal.bound());
        EventLogSystem system;
        system.endpoint = folder_.wide("journal.socket");
        return system;
    }
    // Must name the same file as the endpoint in standIn, or the journal would listen at one path
    // while the source looks at another.
    std::string standInPath() const { return (folder_.path() / "journal.socket").string(); }

    test::ScratchFolder folder_;
};

TEST_F(EventSourceTest, NoListeningJournalIsNoSource) {
    EventLogSystem system;
    system.endpoint = folder_.wide("missing/socket");
    EventSource source(system);
    // The parent folder does not exist either, which gives exactly ENOENT; the plain file below is
    // only required to give some error.
    EXPECT_EQ(source.registerSource(u"localhost", u"Zv Tarnwick", kDelivery), static_cast<std::uint32_t>(ENOENT));
    EXPECT_FALSE(source.isRegistered());

    // A socket file that nobody listens on any more.
    test::writeBytes(folder_.path() / "plain", "not a socket");
    system.endpoint = folder_.wide("plain");
    EventSource plain(system);
    EXPECT_NE(plain.registerSource(u"localhost", u"Zv Tarnwick", kDelivery), 0u);
    EXPECT_FALSE(plain.isRegistered());
}

TEST_F(EventSourceTest, RemoteServerIsRefused) {
    EventSource source{EventLogSystem{}};
    // The .invalid domain is reserved and never resolves, so no real machine can answer to this
    // name.
    EXPECT_NE(source.registerSource(u"zv-remote-server.invalid", u"Zv Tarnwick", kDelivery), 0u);
    EXPECT_FALSE(source.isRegistered());
}

// The journal going away after registration must fail the record, not
// let it vanish.
TEST_F(EventSourceTest, VanishedJournalFailsTheRecord) {
    test::StandInJournal journal((folder_.path() / "journal.socket").string());
    EventSource source(standIn(journal));
    ASSERT_EQ(source.registerSource(u"localhost", u"Zv Tarnwick", kDelivery), 0u);
    journal.vanish();

    EventDataBuffer data;
    ASSERT_EQ(data.allocate(16), 0u);
    const std::vector<std::u16string> strings = {u"1"};
    EXPECT_EQ(source.report(EVENTLOG_INFORMATION_TYPE, 1, 1001, strings, data, 16),
              static_cast<std::uint32_t>(ECONNREFUSED));
}

// Eight bytes, lowest first, as the journal's native format writes the length of a binary field: 9
// becomes 09 followed by seven zero bytes.
std::string le64(std::uint64_t value) {
    std::string bytes;
    for (int i = 0; i < 8; ++i, value >>= 8)
        bytes.push_back(static_cast<char>(value & 0xFF));
    return bytes;
}

TEST_F(EventSourceTest, RecordIsOneDatagramOfNativeFields) {
    const test::StandInJournal journal(standInPath());
    EventSource source(standIn(journal));
    ASSERT_EQ(source.registerSource(u"localhost", u"Zv Tarnwick", kDelivery), 0u);
    EventDataBuffer data;
    ASSERT_EQ(data.allocate(5), 0u);
    // Newline, equals sign and zero byte would each break a NAME=value line or a C string, so the
    // length must be carried apart from the bytes.
    std::memcpy(data.data(), "a\n=\0b", 5);
    const std::vector<std::u16string> strings = {u"12", u"  one\ntwo"};
    ASSERT_EQ(source.report(EVENTLOG_WARNING_TYPE, 1, 0x800003EA, strings, data, 5), 0u);
    // EVENT_ID is the whole 0x800003EA in decimal, EVENT_CODE its low 16 bits, 0x03EA = 1002.
    // STRING_2 holds a newline and so takes the length form, with 2 + 3 + 1 + 3 = 9 bytes, while
    // MESSAGE folds its white space to "one two".
    EXPECT_EQ(journal.receive(), "SYSLOG_IDENTIFIER=Zv Tarnwick\nPRIORITY=4\nEVENT_TYPE=2\nEVENT_ID=2147484650\n"
                                 "EVENT_CODE=1002\nEVENT_CATEGORY=1\nRUN_ID=0123456789abcdef0123456789abcdef\n"
                                 "STRING_1=12\nSTRING_2\n" +
                                     le64(9) +
                                     "  one\ntwo\nMESSAGE=Zv Tarnwick warning 1002: 12; one two\nDATA\n" +
                                     le64(5) + std::string("a\n=\0b", 5) + "\n");
}

// The journal names ten insertion strings, which the reader reads back: a
// record or a look for more is refused, and sends nothing.
TEST_F(EventSourceTest, TenStringsAtMost) {
    const test::StandInJournal journal(standInPath());
    EventSource source(standIn(journal));
    ASSERT_EQ(source.registerSource(u"localhost", u"Zv Tarnwick", kDelivery), 0u);
    EventDataBuffer data;
    ASSERT_EQ(data.allocate(1), 0u);
    std::vector<std::u16string> strings = {u"a", u"b", u"c", u"d", u"e", u"f", u"g", u"h", u"i", u"j", u"k"};
    EXPECT_EQ(source.report(EVENTLOG_INFORMATION_TYPE, 1, 1001, strings, data, 1), static_cast<std::uint32_t>(EINVAL));
    strings.pop_back();
    ASSERT_EQ(source.report(EVENTLOG_INFORMATION_TYPE, 1, 1001, strings, data, 1), 0u);
    // Had the refused record been sent, it would be received first, and there STRING_11 would
    // stand between STRING_10 and MESSAGE.
    const std::string record = journal.receive();
    EXPECT_NE(record.find("\nSTRING_9=i\nSTRING_10=j\nMESSAGE="), std::string::npos) << record;

    // Starts at 1 so that the 0 checked at the end proves confirm sets it even when it refuses.
    std::uint32_t found = 1;
    std::u16string unreadable;
    // Strings are numbered from 1 to 10; these are the nearest numbers outside that range.
    for (const std::size_t number : {std::size_t{0}, std::size_t{11}})
        EXPECT_EQ(source.confirm(number, 1, found, unreadable), static_cast<std::uint32_t>(EINVAL)) << number;
    EXPECT_EQ(found, 0u);
}

// A journal that stops reading must not hold the run: each record has a
// time limit, and running out of it is a failure of its own.
TEST_F(EventSourceTest, StalledJournalTimesTheRecordOut) {
    const test::StandInJournal journal(standInPath());
    EventSource source(standIn(journal));
    ASSERT_EQ(source.registerSource(u"localhost", u"Zv Tarnwick", kDelivery), 0u);
    EventDataBuffer data;
    ASSERT_EQ(data.allocate(51240), 0u);
    std::memset(data.data(), 'x', 51240);
    const std::vector<std::u16string> strings = {u"1"};
    std::uint32_t error = 0;
    // Nothing calls receive, so unread records pile up until a send can't go on. The bound ends
    // the loop should no error ever come.
    for (int sent = 0; sent < 100000 && error == 0; ++sent)
        error = source.report(EVENTLOG_INFORMATION_TYPE, 1, 1001, strings, data, 51240);
    EXPECT_EQ(error, static_cast<std::uint32_t>(ETIMEDOUT));
}

TEST_F(EventSourceTest, FailedSendFailsOnlyItsRecord) {
    ZV_REQUIRE_TEST_JOURNAL();
    EventLogSystem system;
    system.send = &failSecondSend;
    g_sent = 0;
    EventSource source(system);
    ASSERT_EQ(source.registerSource(u"localhost", u"Zv Tarnwick", kDelivery), 0u);
    EventDataBuffer data;
    ASSERT_EQ(data.allocate(4), 0u);
    std::memcpy(data.data(), "\n=\0x", 4);
    const std::vector<std::u16string> strings = {u"a", u"b", u"07:04:09", u"injected"};
    EXPECT_EQ(source.report(EVENTLOG_INFORMATION_TYPE, 1, 1001, strings, data, 4), 0u);
    EXPECT_EQ(source.report(EVENTLOG_INFORMATION_TYPE, 1, 1001, strings, data, 4), static_cast<std::uint32_t>(EIO));
    // The third send passes through again, which shows that the source stays usable after a
    // failure without registering anew. The count works because each of these small records takes
    // one send.
    EXPECT_EQ(source.report(EVENTLOG_INFORMATION_TYPE, 1, 1001, strings, data, 4), 0u);
}

// Entries larger than a datagram go as a sealed memory file.
TEST_F(EventSourceTest, LargeRecordArrivesWhole) {
    ZV_REQUIRE_TEST_JOURNAL();
    constexpr std::size_t kSize = 12 * 1024 * 1024;
    EventDataBuffer data;
    ASSERT_EQ(data.allocate(kSize), 0u);
    // A fixed seed gives the same bytes on every run, with newlines and zero bytes among them.
    std::mt19937 random(7);
    for (std::size_t i = 0; i < kSize; ++i)
        data.data()[i] = static_cast<unsigned char>(random());
    const std::vector<std::u16string> strings = {u"1",        u"2", u"3", u"4", u"5", u"6", u"7", u"large-data",
                                                 u"12:34:56", u"line one\nline two"};
    EventSource source{EventLogSystem{}};
    ASSERT_EQ(source.registerSource(u"localhost", u"Zv Tarnwick", kDelivery), 0u);
    ASSERT_EQ(source.report(EVENTLOG_WARNING_TYPE, 1, 0x800003EA, strings, data, kSize), 0u);

    // The two texts are the eighth and ninth strings reported above, so change them together.
    const auto entries = test::readDelivery("large-data", "12:34:56", 1);
    ASSERT_EQ(entries.size(), 1u);
    const auto& e = entries[0];
    EXPECT_EQ(e.at("PRIORITY"), "4");
    EXPECT_EQ(e.at("EVENT_TYPE"), "2");
    EXPECT_EQ(e.at("EVENT_ID"), "2147484650");
    EXPECT_EQ(e.at("EVENT_CODE"), "1002");
    EXPECT_EQ(e.at("RUN_ID"), "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(e.at("STRING_10"), "line one\nline two");
    EXPECT_EQ(e.at("MESSAGE").find('\n'), std::string::npos);
    // The size is asserted first, since memcmp would read past the end of a shorter field.
    ASSERT_EQ(e.at("DATA").size(), kSize);
    EXPECT_EQ(std::memcmp(e.at("DATA").data(), data.data(), kSize), 0);
}

} // namespace
} // namespace zv::platform
