// log against the real program's diagnostic log: records the program wrote
// in a sandbox of its own (settings, log folder and lock), read back as
// UTF-8 with their times in ISO 8601; --since; and --follow across a
// rotation the program makes, stopped by a signal.

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "reader/ReaderRun.h"
#include "support/Files.h"
#include "support/ProgramRun.h"
#include "tests/log/LogPlaces.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

// The log's bytes of a text: UTF-16LE, as the program writes them.
std::string logBytes(const std::string& utf8) {
    return test::utf16File(utf8).substr(2);
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    EXPECT_EQ(start, text.size()) << "output ends within a line";
    return lines;
}

// The record's stamp as log shows it in a zone of that offset.
std::string iso(const std::string& line, const std::string& offset) {
    static const std::regex stamp(R"(^(\d\d)/(\d\d)/(\d{4}) (\d\d:\d\d:\d\d\.\d{3}) )");
    return std::regex_replace(line, stamp, "$3-$1-$2T$4" + offset + " ", std::regex_constants::format_first_only);
}

class ReaderLog : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "the program's sandbox needs root (a private mount namespace)";
        fs::create_directories(custom());
    }

    // Settings that put the log into a folder of the test's, not the default one.
    void settings(const std::string& values) {
        test::writeFile(sandbox_.folder().file("etc-zovrent/wbem.reg"),
                        test::utf16File(test::settingsFile("\"LogFolder\"=\"" + custom() + "\"\r\n" + values)));
    }
    std::string custom() const { return sandbox_.folder().file("custom"); }
    std::string logFile() const { return custom() + "/ZvWBEMServer.log"; }

    // One run that logs and ends early: its class list is missing.
    void runProgram() {
        const test::ProcessResult run =
            sandbox_.run({"/Config:" + sandbox_.folder().file("missing.cfg"), "/LogMode:file"});
        ASSERT_EQ(run.exitCode, 2) << run.err;
    }

    test::RunOptions readerOptions(const std::string& zone) const {
        test::RunOptions options = sandbox_.options;
        std::erase_if(options.environment, [](const auto& e) { return e.first == "TZ"; });
        options.environment.emplace_back("TZ", zone);
        return options;
    }
    test::ProcessResult reader(const std::vector<std::string>& arguments, const std::string& zone) const {
        std::vector<std::string> argv{test::readerPath()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return test::runProcess(argv, readerOptions(zone));
    }

    test::ProgramSandbox sandbox_;
};

TEST_F(ReaderLog, ProgramsRecordsReadBackWithTheirZone) {
    settings("\"LogLevel\"=dword:00000002\r\n");
    sandbox_.options.environment.emplace_back("TZ", "Asia/Tokyo");
    runProgram();
    runProgram();
    const std::vector<std::string> records = test::logLines(logFile());
    ASSERT_GT(records.size(), 4u);

    // The log the settings name, with no file given; and the file itself.
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{"log"}, {"log", logFile()}}) {
        const test::ProcessResult read = reader(arguments, "Asia/Tokyo");
        ASSERT_EQ(read.exitCode, 0) << read.err;
        const std::vector<std::string> lines = linesOf(read.out);
        ASSERT_EQ(lines.size(), records.size()) << read.out;
        for (std::size_t i = 0; i < lines.size(); ++i)
            EXPECT_EQ(lines[i], iso(records[i], "+09:00"));
        EXPECT_NE(lines[0].find("[Verbose] ZvTarnwick.exe!CCommonLog::LogInit| A logging interface"),
                  std::string::npos);
    }
    // Read elsewhere, the times stay as written, with that zone's offset.
    const test::ProcessResult utc = reader({"log"}, "UTC");
    ASSERT_EQ(utc.exitCode, 0) << utc.err;
    EXPECT_EQ(linesOf(utc.out).front(), iso(records.front(), "+00:00"));
    // The file itself is left as it was.
    EXPECT_EQ(test::logLines(logFile()), records);
}

TEST_F(ReaderLog, SinceSkipsEarlierRecordsWithTheirLines) {
    const std::string base = custom() + "/Other";
    test::writeFile(base + ".lo_", logBytes("01/01/2024 23:59:59.999 [Information] a| old\r\n"));
    test::writeFile(base + ".log", logBytes("01/02/2024 00:00:00.000 [Error] b| first\r\n"
                                            "01/01/2024 12:00:00.000 [Error] c| clock set back\nits second line\r\n"
                                            "01/03/2024 08:00:00.000 [Warning] d| two\nlines\r\n"));
    const test::ProcessResult all = reader({"log", base + ".log"}, "UTC");
    ASSERT_EQ(all.exitCode, 0) << all.err;
    EXPECT_EQ(linesOf(all.out).size(), 6u) << all.out;
    EXPECT_EQ(linesOf(all.out).front(), "2024-01-01T23:59:59.999+00:00 [Information] a| old");

    const test::ProcessResult since = reader({"log", "--since", "2024-01-02", base + ".log"}, "UTC");
    ASSERT_EQ(since.exitCode, 0) << since.err;
    EXPECT_EQ(since.out, "2024-01-02T00:00:00.000+00:00 [Error] b| first\n"
                         "2024-01-03T08:00:00.000+00:00 [Warning] d| two\nlines\n");
    // An instant with its zone: 08:00 in Tokyo is 23:00 UTC the day before.
    const test::ProcessResult zoned = reader({"log", "--since=2024-01-03T08:00:00+09:00", base + ".log"}, "UTC");
    EXPECT_EQ(linesOf(zoned.out).size(), 2u) << zoned.out;
}

TEST_F(ReaderLog, UsageAndMissingFileFailAsTheReaderDoes) {
    const test::ProcessResult missing = reader({"log", custom() + "/nothing.log"}, "UTC");
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err, "ZvTarnwickRead: cannot open the log " + custom() +
                               "/nothing.log (No such file or directory, error 2)\n");
    // No log yet where the settings put it, nor in the default folder.
    settings("");
    const test::ProcessResult none = reader({"log"}, "UTC");
    EXPECT_EQ(none.exitCode, 2);
    EXPECT_NE(none.err.find("cannot open the log /var/log/wbem/ZvWBEMServer.log"), std::string::npos) << none.err;

    for (const std::vector<std::string>& wrong : {std::vector<std::string>{"log", "--since", "soon"},
                                                  {"log", "--since"}, {"log", "--follow=yes"},
                                                  {"log", "a.log", "b.log"}, {"log", "-"}}) {
        const test::ProcessResult usage = reader(wrong, "UTC");
        EXPECT_EQ(usage.exitCode, 1) << wrong.back();
        EXPECT_NE(usage.err.find("usage: ZvTarnwickRead"), std::string::npos) << usage.err;
    }
    const test::ProcessResult help = reader({"log", "--help"}, "UTC");
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("ZvTarnwickRead log [--follow] [--since WHEN] [FILE]"), std::string::npos);
}

// Polls what the follower printed until `done` says so; bounded.
bool printedSoon(const test::RunningProcess& follower, const std::function<bool(const std::string&)>& done) {
    for (int look = 0; look < 200; ++look) {
        if (done(follower.outputSoFar()))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

TEST_F(ReaderLog, FollowGoesOnAcrossTheProgramsRotation) {
    settings("\"LogMaxSize\"=dword:00080000\r\n");
    // Full: the program's next record rotates it.
    std::string full;
    for (int i = 0; full.size() < 524288; ++i)
        full += logBytes("01/02/2024 10:00:00.000 [Information] Other.exe!fill| record " + std::to_string(i) + "\r\n");
    test::writeFile(logFile(), full);
    const std::string lastFill = test::logLines(logFile()).back();

    std::vector<std::string> argv{test::readerPath(), "log", "--follow"};
    test::RunningProcess follower = test::startProcess(argv, readerOptions("UTC"));
    ASSERT_TRUE(printedSoon(follower, [&](const std::string& out) {
        return out.find(lastFill.substr(24)) != std::string::npos;
    })) << follower.errorSoFar();

    // Another writer's record just before the rotation; then the program's.
    {
        std::ofstream append(logFile(), std::ios::binary | std::ios::app);
        append << logBytes("01/02/2024 10:00:01.000 [Information] Other.exe!fill| just before\r\n");
    }
    runProgram();
    ASSERT_TRUE(fs::exists(custom() + "/ZvWBEMServer.lo_"));
    ASSERT_TRUE(printedSoon(follower, [](const std::string& out) {
        return out.find("ZvTarnwick.exe!DumpConfig::Config| Namespace=") != std::string::npos;
    })) << follower.outputSoFar().substr(follower.outputSoFar().size() - 2000);

    // A record half there waits for its end.
    const std::string half = logBytes("01/02/2024 10:00:02.000 [Error] Other.exe!fill| in two writes\r\n");
    {
        std::ofstream append(logFile(), std::ios::binary | std::ios::app);
        append << half.substr(0, 40);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(follower.outputSoFar().find("in two"), std::string::npos);
    {
        std::ofstream append(logFile(), std::ios::binary | std::ios::app);
        append << half.substr(40);
    }
    ASSERT_TRUE(printedSoon(follower, [](const std::string& out) {
        return out.find("in two writes\n") != std::string::npos;
    }));

    ASSERT_EQ(::kill(follower.pid(), SIGTERM), 0);
    const test::ProcessResult end = follower.finish();
    EXPECT_EQ(end.exitCode, 0) << end.err;
    EXPECT_EQ(end.err, "");
    const std::vector<std::string> lines = linesOf(end.out);
    // Every line once, in the order written: the full file, the record
    // before the rotation, the program's in the new file, the late one.
    EXPECT_EQ(count(end.out, "Other.exe!fill| record "), test::logLines(custom() + "/ZvWBEMServer.lo_").size() - 1);
    EXPECT_EQ(count(end.out, "just before"), 1u);
    EXPECT_EQ(count(end.out, "in two writes"), 1u);
    const std::size_t before = end.out.find("just before");
    const std::size_t program = end.out.find("ZvTarnwick.exe!");
    EXPECT_LT(before, program);
    EXPECT_LT(program, end.out.find("in two writes"));
    EXPECT_EQ(lines.back(), "2024-01-02T10:00:02.000+00:00 [Error] Other.exe!fill| in two writes");
}

} // namespace
} // namespace zv
