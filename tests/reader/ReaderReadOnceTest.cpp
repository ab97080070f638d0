// rows and load read each snapshot's document once, as a user runs them:
// rows holds a snapshot's rows until its document ended whole, beyond
// what it holds in memory too; a document's instances before the one that
// names its host are held until it comes; rows, load and diff open a
// document file once.

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "reader/ReaderRun.h"
#include "reader/SnapshotDocuments.h"
#include "reader/SyntheticDelivery.h"
#include "support/RunProcess.h"
#include "support/Files.h"
#include "support/TempFolder.h"

namespace zv {
namespace {

constexpr const char* kSqlite = "/usr/bin/sqlite3";
constexpr std::size_t kLargeValues = 18;
constexpr std::size_t kLargeValueBytes = 1 << 20; // the rows: more than a reader holds in memory

std::string computerSystem() {
    return test::cimInstance(
        "ZVX_ComputerSystem", "\\\\srv\\root\\ZVX:ZVX_ComputerSystem.Name=\"web01\"",
        test::cimProperty("Name", "string", "web01") +
            "  <PROPERTY.ARRAY NAME=\"OtherIdentifyingInfo\" TYPE=\"string\">\r\n   <VALUE.ARRAY>\r\n"
            "     <VALUE>0123abcd</VALUE>\r\n   </VALUE.ARRAY>\r\n  </PROPERTY.ARRAY>\r\n"
            "  <PROPERTY.ARRAY NAME=\"IdentifyingDescriptions\" TYPE=\"string\">\r\n   <VALUE.ARRAY>\r\n"
            "     <VALUE>machine-id</VALUE>\r\n   </VALUE.ARRAY>\r\n  </PROPERTY.ARRAY>\r\n");
}

// Instances of large values, each its own, and the computer system that
// names the host last of all; one row per property.
std::string largeDocument(std::size_t& rows) {
    std::string instances;
    for (std::size_t i = 0; i < kLargeValues; ++i) {
        std::string value(kLargeValueBytes, static_cast<char>('a' + i % 26));
        value += std::to_string(i);
        instances += test::cimInstance("Test_Large", "\\\\srv\\root\\ZVX:Test_Large.Id=\"" + std::to_string(i) + "\"",
                                       test::cimProperty("Text", "string", value));
    }
    rows = kLargeValues * 2 + 4; // __PATH and Text; the computer system's own four
    return test::cimDocument(instances + computerSystem());
}

// The same without its last lines: cut short, or inflated whole but no
// whole document.
std::string cut(const std::string& document) {
    return document.substr(0, document.rfind("</DECLGROUP>"));
}

std::size_t lines(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST(ReaderReadOnce, NothingOfASnapshotNotWholeIsWrittenAlsoBeyondTheRowsHeldInMemory) {
    test::TempFolder folder;
    std::size_t rows = 0;
    const std::string document = largeDocument(rows);
    const std::string whole = folder.file("ZvTarnwick-20260102-030405.xml");
    const std::string broken = folder.file("ZvTarnwick-20260102-030406.xml");
    test::writeBytes(whole, document);
    test::writeBytes(broken, cut(document));
    test::SyntheticRun run;
    run.runId = "0a1b2c3d4e5f60718293a4b5c6d7e8f9";
    run.document = document;
    const std::string wholeDelivery = test::exportStream(test::deliveryEntries(run));
    run.document = cut(document);
    const std::string brokenDelivery = test::exportStream(test::deliveryEntries(run));

    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        const std::string* input;
        bool written;
        std::string host; // the start of every line
        std::string said;
    };
    const Case cases[] = {
        {"a whole document: its host from its last instance", {"--document", whole, "rows"}, nullptr, true,
         "{\"host\":\"web01\",\"machine_id\":\"0123abcd\",", ""},
        {"a document cut short", {"--document", broken, "rows"}, nullptr, false, "", broken + ": "},
        {"a whole delivery", {"-", "rows"}, &wholeDelivery, true, "{\"host\":\"alpha\",", ""},
        {"a delivery that is no whole document", {"-", "rows"}, &brokenDelivery, false, "", " not a document: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const test::ProcessResult r = test::runReader(c.arguments, c.input);
        EXPECT_EQ(r.exitCode, c.written ? 0 : 3) << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        if (!c.written) {
            EXPECT_EQ(r.out.size(), 0u);
            continue;
        }
        ASSERT_EQ(lines(r.out), rows);
        std::size_t at = 0;
        for (std::size_t line = 0; line < rows; ++line) {
            EXPECT_EQ(r.out.compare(at, c.host.size(), c.host), 0) << r.out.substr(at, 200);
            at = r.out.find('\n', at) + 1;
        }
        // In document order, each value whole.
        std::size_t last = 0;
        for (std::size_t i = 0; i < kLargeValues; ++i) {
            const std::string value = std::string(kLargeValueBytes, static_cast<char>('a' + i % 26)) + std::to_string(i);
            const std::size_t found = r.out.find("\"value\":\"" + value + "\"}\n", last);
            ASSERT_NE(found, std::string::npos) << i;
            last = found;
        }
        EXPECT_NE(r.out.find("ZVX_ComputerSystem", last), std::string::npos);
    }
}

// inotify counts every open of a file, whoever opens it.
class Opens {
public:
    explicit Opens(const std::vector<std::string>& files) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        for (const std::string& file : files)
            watches_.push_back(inotify_add_watch(fd_, file.c_str(), IN_OPEN));
    }
    ~Opens() { ::close(fd_); }
    Opens(const Opens&) = delete;
    Opens& operator=(const Opens&) = delete;

    // The opens of each file since the last call.
    std::vector<int> take() {
        std::vector<int> counts(watches_.size(), 0);
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n <= 0)
                break;
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                for (std::size_t w = 0; w < watches_.size(); ++w)
                    if (event->wd == watches_[w] && (event->mask & IN_OPEN) != 0)
                        ++counts[w];
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return counts;
    }

    bool ready() const { return fd_ >= 0 && std::find(watches_.begin(), watches_.end(), -1) == watches_.end(); }

private:
    int fd_;
    std::vector<int> watches_;
};

TEST(ReaderReadOnce, RowsLoadAndDiffOpenADocumentOnce) {
    test::TempFolder folder;
    const std::string golden = test::readBytes(std::string(ZV_SOURCE_DIR) + "/tests/capture/expected/fixture-set.xml");
    const std::string older = folder.file("ZvTarnwick-20260102-030405.xml");
    const std::string newer = folder.file("ZvTarnwick-20260103-030405.xml");
    test::writeBytes(older, golden);
    test::writeBytes(newer, test::cimDocument(computerSystem()));
    Opens opens({older, newer});
    ASSERT_TRUE(opens.ready()) << errno;

    const std::string db = folder.file("documents.sqlite");
    const std::vector<std::string> commands[] = {
        {"--document", older, "--document", newer, "rows"},
        {"--document", older, "--document", newer, "load", "--sqlite", db},
        {"diff", "--all", "--across-hosts", older, newer}, // the two name two hosts
    };
    for (const std::vector<std::string>& command : commands) {
        SCOPED_TRACE(command.back());
        const test::ProcessResult r = test::runReader(command);
        EXPECT_LT(r.exitCode, 16) << r.err;
        EXPECT_EQ(opens.take(), (std::vector<int>{1, 1}));
    }
    // The hosts learnt on the way: the server of the first, the computer
    // system of the second.
    if (std::filesystem::exists(kSqlite)) {
        const test::ProcessResult hosts = test::runProcess(
            {kSqlite, db, "SELECT host_name, machine_id FROM host JOIN snapshot USING (host_id) ORDER BY host_name;"});
        EXPECT_EQ(hosts.out, "HOST|\nweb01|0123abcd\n") << hosts.err;
    }
}

} // namespace
} // namespace zv
