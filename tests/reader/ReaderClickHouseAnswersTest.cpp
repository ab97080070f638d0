// load --clickhouse against what is not ClickHouse, as a user runs it: an
// endpoint that answers 200 with junk, nothing or bytes without end is a
// failure that shows what it answered, never "loaded"; and no message ever
// shows what stands before the last '@' of the URL.

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "reader/ReaderRun.h"
#include "reader/SnapshotDocuments.h"
#include "support/Files.h"
#include "support/RunProcess.h"
#include "support/TempFolder.h"

namespace zv {
namespace {

constexpr const char* kTime = "/usr/bin/time";

struct WrongAnswer {
    const char* mode;
    const char* said;
};

TEST(ReaderClickHouseAnswers, AnEndpointThatIsNotClickHouseFailsTheLoad) {
    if (!std::filesystem::exists("/usr/bin/python3") || !std::filesystem::exists(kTime))
        GTEST_SKIP() << "needs python3 and /usr/bin/time";
    test::TempFolder folder;
    const std::string document = folder.file("ZvTarnwick-20260102-030405.xml");
    test::writeBytes(document, test::cimDocument(test::cimInstance("T", "", test::cimProperty("A", "string", "1"))));
    const WrongAnswer cases[] = {
        {"junk", "is not ClickHouse: it answered \"<html>Welcome to the proxy</html>?\""},
        {"empty", "is not ClickHouse: it answered \"\""},
        {"endless", "answered more than 128 MiB: xxxx"},
    };
    for (const WrongAnswer& c : cases) {
        const std::string portFile = folder.file(std::string(c.mode) + ".port");
        test::RunningProcess server = test::startProcess(
            {"/usr/bin/python3", std::string(ZV_SOURCE_DIR) + "/tests/clickhouse/wrong-answers.py", c.mode, portFile});
        for (int i = 0; i < 500 && !std::filesystem::exists(portFile); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(std::filesystem::exists(portFile)) << c.mode;
        const std::string url = "http://zvload:s3cret@127.0.0.1:" + test::readBytes(portFile) + "/?database=zv";
        const test::ProcessResult r = test::runProcess(
            {kTime, "-f", "peak %M", test::readerPath(), "--document", document, "--host", "h", "load", "--clickhouse", url});
        ::kill(server.pid(), SIGTERM);
        server.finish();
        EXPECT_EQ(r.exitCode, 3) << c.mode << ": " << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << c.mode << ": " << r.err.substr(0, 600);
        EXPECT_EQ(r.err.find("loaded"), std::string::npos) << c.mode << ": " << r.err.substr(0, 600);
        EXPECT_EQ(r.err.find("s3cret"), std::string::npos) << c.mode;
        const std::size_t peak = r.err.rfind("peak ");
        ASSERT_NE(peak, std::string::npos);
        EXPECT_LT(std::stol(r.err.substr(peak + 5)), 512 * 1024) << c.mode;
    }
}

TEST(ReaderClickHouseAnswers, AMalformedUrlIsAUsageErrorThatShowsNoCredentials) {
    // Passwords with what ends a URL's parts, typed as they are.
    const std::vector<std::string> urls = {
        "http://loader:K7f/Q2mZxWq4@127.0.0.1:1/?database=zv",
        "http://loader:K7f?Q2mZxWq4@db:notaport/",
        "http://loader:K7f#Q2mZxWq4@db:8123/path",
        "http://loader:K7f%zzQ2mZxWq4@db:8123/",
        "ftp://loader:K7fQ2mZxWq4@db:8123/",
    };
    for (const std::string& url : urls) {
        const test::ProcessResult r = test::runReader({"--document", "x.xml", "load", "--clickhouse", url});
        for (const char* secret : {"K7f", "Q2m", "Wq4"})
            EXPECT_EQ(r.err.find(secret), std::string::npos) << url << ": " << r.err;
        if (url.find("/?database=zv") != std::string::npos) {
            // Well formed: it fails to connect, and says so without the password.
            EXPECT_NE(r.exitCode, 1) << url << ": " << r.err;
            continue;
        }
        EXPECT_EQ(r.exitCode, 1) << url << ": " << r.err;
        EXPECT_NE(r.err.find("ZvTarnwickRead: --clickhouse: "), std::string::npos) << r.err;
    }
}

} // namespace
} // namespace zv
