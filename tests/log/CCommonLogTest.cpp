/*
 * Drives the shared g_Log object through its public calls and compares what ends up on disk, often
 * byte for byte, with the expected record. A ScopedTestLog supplies the log's path and that of the
 * previous generation, and the common fixture replaces the clock with one that returns
 * g_fixedTime, so time stamps are predictable. The tests go from the record layout through the
 * level threshold and rotation at a maximum size to files the log refuses or cannot open. Because
 * g_Log is shared, a test that makes it turn itself off must call UseSettings before it can log
 * again.
 */
#include <cstdio>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <filesystem>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "log/CCommonLog.h"
#include "support/CaseName.h"
#include "support/Files.h"
#include "support/ScopedTestLog.h"
#include "support/StderrCapture.h"
#include "text/Utf.h"

namespace zv {
namespace {

using test::readBytes;
using test::ScopedTestLog;
using test::StderrCapture;
using test::writeBytes;

// The time each record is stamped with. The fields run year, month, day, hour, minute, second,
// millisecond: {2013, 3, 5, 7, 4, 9, 7} comes out as 03/05/2013 07:04:09.007. It is a global
// because fixedClock is a plain function without state of its own.
platform::LocalTime g_fixedTime;

platform::LocalTime fixedClock() {
    return g_fixedTime;
}

// Spells out the expected file content independently of the log's own encoder: low byte first,
// with no byte-order mark and no terminator. U+20AC becomes AC 20. A surrogate pair needs no
// special care, as each half is written as its own code unit.
std::string utf16LeBytes(std::u16string_view text) {
    std::string bytes;
    for (const char16_t c : text) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    return bytes;
}

class CCommonLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Runs before each test body and sets the time again, since a parameterized test may have
        // changed the global. log_ is a member, so it has already been constructed when the clock
        // is set.
        g_fixedTime = {2013, 3, 5, 7, 4, 9, 7};
        g_Log.SetClock(&fixedClock);
    }

    ScopedTestLog log_{LOG_LEVEL_VERBOSE, 1000};
};

// One record and the exact text it must produce. The pointers refer to string literals, so copying
// a case into the parameter list is harmless.
struct RecordCase {
    const char* name;
    platform::LocalTime time;
    std::int32_t level;
    const char16_t* origin; // nullptr: no SetOrigin before the record
    const char16_t* message;
    const char16_t* expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in failures instead
// of the raw bytes of the struct.
void PrintTo(const RecordCase& c, std::ostream* os) {
    *os << c.name;
}

// The fixture already derives from Test, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in Test a second time.
class CCommonLogRecordTest : public CCommonLogTest, public ::testing::WithParamInterface<RecordCase> {};

TEST_P(CCommonLogRecordTest, WritesTheRecordByteForByte) {
    const RecordCase& c = GetParam();
    g_fixedTime = c.time;
    if (c.origin)
        g_Log.SetOrigin(c.origin);
    // Starts as a failure value, so that success can only come from the call made in the switch.
    std::uint32_t status = 1;
    switch (c.level) {
    case LOG_LEVEL_VERBOSE:
        // The message goes in as an argument and not as the format. That lets the
        // LineBreakUnescaped case hold \"%d\" and expect it unchanged in the file.
        status = g_Log.LogVerbose(u"%s", c.message);
        break;
    case LOG_LEVEL_INFORMATION:
        status = g_Log.LogInformation(u"%s", c.message);
        break;
    case LOG_LEVEL_WARNING:
        status = g_Log.LogWarning(u"%s", c.message);
        break;
    default:
        status = g_Log.LogError(u"%s", c.message);
        break;
    }
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(readBytes(log_.logPath()), utf16LeBytes(c.expected));
}

// The cases pin the edges of the layout: midnight is hour 00 on a 24-hour clock, milliseconds are
// padded to three digits (7 gives .007), and the year 10000 keeps its five digits. Without an
// origin, the text between \"!\" and \"|\" is empty, and an empty message still leaves the space
// after \"|\". A line feed inside a message stays as it is; only the end of the record gets CR LF.
INSTANTIATE_TEST_SUITE_P(
    Records, CCommonLogRecordTest,
    ::testing::Values(
        RecordCase{"Information", {2013, 3, 5, 7, 4, 9, 7}, LOG_LEVEL_INFORMATION, u"wmain", u"Saved.",
                   u"03/05/2013 07:04:09.007 [Information] ZvTarnwick.exe!wmain| Saved.\r\n"},
        RecordCase{"FirstHourAfterMidnight", {2024, 12, 31, 0, 0, 0, 0}, LOG_LEVEL_ERROR, u"wmain", u"x",
                   u"12/31/2024 00:00:00.000 [Error] ZvTarnwick.exe!wmain| x\r\n"},
        RecordCase{"Warning", {2013, 7, 3, 14, 5, 9, 42}, LOG_LEVEL_WARNING, u"Tarnwick::initialize", u"w",
                   u"07/03/2013 14:05:09.042 [Warning] ZvTarnwick.exe!Tarnwick::initialize| w\r\n"},
        RecordCase{"Verbose", {2013, 7, 3, 23, 59, 59, 999}, LOG_LEVEL_VERBOSE, u"a", u"v",
                   u"07/03/2013 23:59:59.999 [Verbose] ZvTarnwick.exe!a| v\r\n"},
        RecordCase{"NoOriginYet", {2013, 3, 5, 7, 4, 9, 7}, LOG_LEVEL_INFORMATION, nullptr, u"m",
                   u"03/05/2013 07:04:09.007 [Information] ZvTarnwick.exe!| m\r\n"},
        RecordCase{"EmptyMessage", {2013, 3, 5, 7, 4, 9, 7}, LOG_LEVEL_INFORMATION, u"wmain", u"",
                   u"03/05/2013 07:04:09.007 [Information] ZvTarnwick.exe!wmain| \r\n"},
        RecordCase{"LineBreakUnescaped", {2013, 3, 5, 7, 4, 9, 7}, LOG_LEVEL_INFORMATION, u"wmain",
                   u"one\ntwo%d",
                   u"03/05/2013 07:04:09.007 [Information] ZvTarnwick.exe!wmain| one\ntwo%d\r\n"},
        RecordCase{"FiveDigitYear", {10000, 1, 2, 3, 4, 5, 6}, LOG_LEVEL_INFORMATION, u"wmain", u"y",
                   u"01/02/10000 03:04:05.006 [Information] ZvTarnwick.exe!wmain| y\r\n"}),
    test::CaseName());

TEST_F(CCommonLogTest, FormatsTheMessageFromItsArguments) {
    g_Log.SetOrigin(u"wmain");
    EXPECT_EQ(g_Log.LogInformation(u"Saved to %ws event log.", u"Zv Tarnwick"), 0u);
    EXPECT_EQ(log_.text(), u"03/05/2013 07:04:09.007 [Information] ZvTarnwick.exe!wmain| Saved to Zv Tarnwick "
                           u"event log.\r\n");
}

TEST_F(CCommonLogTest, OriginStaysUntilTheNextSetOrigin) {
    g_Log.SetOrigin(u"wmain");
    g_Log.LogInformation(u"a");
    g_Log.LogError(u"b");
    g_Log.SetOrigin(u"DumpConfig::Config");
    g_Log.LogWarning(u"c");
    EXPECT_EQ(log_.text(), u"03/05/2013 07:04:09.007 [Information] ZvTarnwick.exe!wmain| a\r\n"
                           u"03/05/2013 07:04:09.007 [Error] ZvTarnwick.exe!wmain| b\r\n"
                           u"03/05/2013 07:04:09.007 [Warning] ZvTarnwick.exe!DumpConfig::Config| c\r\n");
}

// Unlike the Log calls, which put the program name in front of the origin, WriteRecord expects the
// complete source from its caller. The origin plays no part here.
TEST_F(CCommonLogTest, WriteRecordTakesTheSourceAsGiven) {
    EXPECT_EQ(g_Log.WriteRecord(u"ZvTarnwick.exe!CCommonLog::LogInit", LOG_LEVEL_VERBOSE, u"started"), 0u);
    EXPECT_EQ(log_.text(), u"03/05/2013 07:04:09.007 [Verbose] ZvTarnwick.exe!CCommonLog::LogInit| started\r\n");
}

// A threshold and which of the four levels pass it. The flags must fall away from the left as the
// threshold rises, because a level is written when it is at or above the threshold.
struct ThresholdCase {
    std::int32_t threshold;
    bool verbose, information, warning, error;
};

void PrintTo(const ThresholdCase& c, std::ostream* os) {
    *os << "threshold " << c.threshold;
}

// Does not use the common fixture, since each case needs a log with its own threshold. The clock
// is therefore not set here, and the test looks only at the bracketed level names, not at the time
// stamps.
class CCommonLogThresholdTest : public ::testing::TestWithParam<ThresholdCase> {};

TEST_P(CCommonLogThresholdTest, WritesExactlyTheLevelsAtOrAboveTheThreshold) {
    const ThresholdCase& c = GetParam();
    ScopedTestLog log(c.threshold);
    std::u16string expected;
    // Called once per level, in order; expected grows from call to call while the whole file is
    // read again. With threshold 4 it stays empty after Verbose and Information, then becomes
    // \"[Warning]\" and finally \"[Warning][Error]\". A filtered record also returns 0, so status
    // alone would not tell whether anything was written.
    auto check = [&](std::uint32_t status, bool written, std::u16string_view level) {
        EXPECT_EQ(status, 0u);
        if (written)
            expected.append(u"[").append(level).append(u"]");
        std::u16string seen;
        const std::u16string text = log.text();
        // Collects each piece from \"[\" through \"]\", brackets included. In an Error record the
        // brackets stand at 24 and 30, so the length is 30 - 24 + 1 = 7. This relies on the
        // messages below holding no brackets themselves.
        for (std::size_t at = text.find(u'['); at != std::u16string::npos; at = text.find(u'[', at + 1))
            seen.append(text.substr(at, text.find(u']', at) - at + 1));
        EXPECT_EQ(seen, expected) << "threshold " << c.threshold << " after " << toUtf8(level);
    };
    check(g_Log.LogVerbose(u"v %d", 1), c.verbose, u"Verbose");
    check(g_Log.LogInformation(u"i"), c.information, u"Information");
    check(g_Log.LogWarning(u"w"), c.warning, u"Warning");
    check(g_Log.LogError(u"e"), c.error, u"Error");
    const bool any = c.verbose || c.information || c.warning || c.error;
    EXPECT_EQ(std::filesystem::exists(log.logPath()), any) << "a filtered log must not touch the file";
}

INSTANTIATE_TEST_SUITE_P(Levels, CCommonLogThresholdTest,
                         ::testing::Values(ThresholdCase{1, true, true, true, true},
                                           ThresholdCase{2, true, true, true, true},
                                           ThresholdCase{3, false, true, true, true},
                                           ThresholdCase{4, false, false, true, true},
                                           ThresholdCase{5, false, false, false, true},
                                           ThresholdCase{6, false, false, false, false}));

// The record is far larger than the maximum size of 1000, yet it must be neither cut nor split.
// The \"|end\" shows that formatting goes on after the long argument.
TEST_F(CCommonLogTest, LongMessageIsWrittenWhole) {
    const std::u16string message(100000, u'x');
    g_Log.SetOrigin(u"wmain");
    EXPECT_EQ(g_Log.LogInformation(u"%s|end", message), 0u);
    EXPECT_EQ(log_.text(), u"03/05/2013 07:04:09.007 [Information] ZvTarnwick.exe!wmain| " + message + u"|end\r\n");
}

TEST_F(CCommonLogTest, NonAsciiTextIsStoredAsUtf16CodeUnitsWithoutByteOrderMark) {
    const std::u16string message = u"Gr\u00f6\u00dfe \u20ac \U0001F600 \u65e5";
    g_Log.SetOrigin(u"wmain");
    g_Log.LogInformation(u"%s", message);
    const std::string bytes = readBytes(log_.logPath());
    ASSERT_GE(bytes.size(), 2u);
    // The length is given because the second byte is zero and would otherwise end the string.
    // These two bytes are the \"0\" that begins the date.
    EXPECT_EQ(bytes.substr(0, 2), std::string("0\0", 2)) << "no byte-order mark in front";
    EXPECT_EQ(bytes, utf16LeBytes(u"03/05/2013 07:04:09.007 [Information] ZvTarnwick.exe!wmain| " + message + u"\r\n"));
    // U+1F600 is the pair D83D DE00, stored low byte first as 3D D8 00 DE. The length is again
    // needed for the zero inside.
    EXPECT_NE(bytes.find(std::string("\x3d\xd8\x00\xde", 4)), std::string::npos) << "surrogate pair, LE";
}

TEST_F(CCommonLogTest, RecordsAreAppended) {
    // What the file already holds is neither checked nor converted: two bytes that are not a
    // record stay in front.
    writeBytes(log_.logPath(), "ab");
    g_Log.LogInformation(u"one");
    g_Log.LogInformation(u"two");
    EXPECT_EQ(readBytes(log_.logPath()),
              "ab" + utf16LeBytes(u"03/05/2013 07:04:09.007 [Information] ZvTarnwick.exe!| one\r\n"
                                  u"03/05/2013 07:04:09.007 [Information] ZvTarnwick.exe!| two\r\n"));
}

struct RotationCase {
    const char* name;
    std::size_t existingSize; // the maximum size is 1000
    bool previousExists;
    bool rotates;
};

void PrintTo(const RotationCase& c, std::ostream* os) {
    *os << c.name;
}

class CCommonLogRotationTest : public CCommonLogTest, public ::testing::WithParamInterface<RotationCase> {};

// Only the size before the append decides. At 999 bytes the 122-byte record still goes into the
// same file, making 1121; at 1000 the file first becomes the previous generation and the record
// starts a new one. There is one previous generation, so an older one is replaced.
TEST_P(CCommonLogRotationTest, RotatesBeforeTheRecordWhenFull) {
    const RotationCase& c = GetParam();
    const std::string old(c.existingSize, 'o');
    writeBytes(log_.logPath(), old);
    if (c.previousExists)
        writeBytes(log_.previousPath(), "older generation");
    StderrCapture console;
    EXPECT_EQ(g_Log.LogInformation(u"next"), 0u);
    EXPECT_EQ(console.text(), "");
    const std::string record = utf16LeBytes(u"03/05/2013 07:04:09.007 [Information] ZvTarnwick.exe!| next\r\n");
    if (c.rotates) {
        EXPECT_EQ(readBytes(log_.previousPath()), old);
        EXPECT_EQ(readBytes(log_.logPath()), record);
    } else {
        EXPECT_EQ(readBytes(log_.logPath()), old + record);
        EXPECT_EQ(std::filesystem::exists(log_.previousPath()), c.previousExists);
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, CCommonLogRotationTest,
                         ::testing::Values(RotationCase{"ExactlyFull", 1000, false, true},
                                           RotationCase{"OneByteBelow", 999, false, false},
                                           RotationCase{"Beyond", 1500, false, true},
                                           RotationCase{"EmptyFile", 0, false, false},
                                           RotationCase{"FullReplacesPrevious", 1000, true, true},
                                           RotationCase{"BelowKeepsPrevious", 999, true, false}),
                         test::CaseName());

// The log names who ran what and where its documents lie: made readable by
// its owner and the administrators' group only, also after a rotation,
// whatever the umask; a log made wider by someone else keeps working.
TEST_F(CCommonLogTest, LogIsMadeForItsOwnerAndTheAdministratorsOnly) {
    namespace fs = std::filesystem;
    const auto modeOf = [](const std::string& path) {
        struct stat st {};
        EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
        return st;
    };
    fs::remove(log_.logPath());
    // With no umask, any bits beyond 0640 would show up, so the result must come from the mode the
    // log itself sets. The umask belongs to the whole process and is put back once both files
    // exist.
    const mode_t umask = ::umask(0);
    EXPECT_EQ(g_Log.LogInformation(u"first"), 0u);
    {
        // Full: the next record rotates it.
        const std::string full(1000, 'o');
        // Appending keeps the file the log created, along with its rights, so that after the
        // rotation the previous generation can be checked as well.
        std::FILE* f = std::fopen(log_.logPath().c_str(), "ab");
        ASSERT_NE(f, nullptr);
        std::fwrite(full.data(), 1, full.size(), f);
        std::fclose(f);
    }
    EXPECT_EQ(g_Log.LogInformation(u"rotated"), 0u);
    ::umask(umask);
    const struct group* adm = ::getgrnam("adm");
    for (const std::string& path : {log_.logPath(), log_.previousPath()}) {
        SCOPED_TRACE(path);
        const struct stat st = modeOf(path);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        // Giving a file to another group generally needs root, and the group may not exist on the
        // system, so the owner group is compared only when both conditions hold.
        if (::geteuid() == 0 && adm != nullptr) {
            EXPECT_EQ(st.st_gid, adm->gr_gid);
        }
    }
    EXPECT_NE(readBytes(log_.logPath()).find(utf16LeBytes(u"rotated")), std::string::npos);

    ::chmod(log_.logPath().c_str(), 0644);
    EXPECT_EQ(g_Log.LogInformation(u"again"), 0u);
    EXPECT_EQ(modeOf(log_.logPath()).st_mode & 07777, 0644u) << "an existing file's rights stay";
    EXPECT_NE(readBytes(log_.logPath()).find(utf16LeBytes(u"again")), std::string::npos);
}

// The whole size counts: a log past 2 GiB or 4 GiB is still full.
TEST_F(CCommonLogTest, RotationLooksAtTheWholeSize) {
    struct Case {
        std::uintmax_t size;
        bool rotates;
    };
    // Sizes that go wrong when cut to 32 bits: 2^32 + 999 would look like 999 and not rotate, and
    // 2^31 would turn negative as a signed number. The plain 999 shows that a file below the limit
    // is still left alone.
    const Case cases[] = {{(std::uintmax_t{1} << 32) + 999, true},
                          {std::uintmax_t{1} << 31, true},
                          {(std::uintmax_t{1} << 32) + 1000, true},
                          {999, false}};
    const std::string record = utf16LeBytes(u"03/05/2013 07:04:09.007 [Information] ZvTarnwick.exe!| next\r\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        std::filesystem::remove(log_.previousPath());
        writeBytes(log_.logPath(), "");
        // Sets the length without writing the data, which on file systems with sparse files takes
        // almost no space. For the same reason the large cases compare sizes and do not read the
        // old content.
        std::filesystem::resize_file(log_.logPath(), c.size);
        EXPECT_EQ(g_Log.LogInformation(u"next"), 0u);
        if (c.rotates) {
            EXPECT_EQ(std::filesystem::file_size(log_.previousPath()), c.size);
            EXPECT_EQ(readBytes(log_.logPath()), record);
        } else {
            EXPECT_FALSE(std::filesystem::exists(log_.previousPath()));
            EXPECT_EQ(std::filesystem::file_size(log_.logPath()), c.size + record.size());
        }
    }
    std::filesystem::remove(log_.logPath());
    std::filesystem::remove(log_.previousPath());
}

// A log file or previous generation that may not be written turns the log
// off for the rest of the run; the console hears of it once.
TEST_F(CCommonLogTest, FileThatMayNotBeWrittenTurnsTheLogOff) {
    struct Case {
        const char* name;
        bool full; // a rotation is due
        // Prepares the obstacle. A plain function pointer is enough because the lambdas below
        // capture nothing.
        void (*plant)(const std::string& log, const std::string& previous);
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"log file with a second name", false,
         [](const std::string& log, const std::string&) {
             writeBytes(log + ".other", "keep");
             std::filesystem::create_hard_link(log + ".other", log);
         },
         "the log file is a hard link"},
        {"previous generation with a second name", true,
         [](const std::string& log, const std::string& previous) {
             writeBytes(previous + ".other", "keep");
             std::filesystem::create_hard_link(previous + ".other", previous);
             writeBytes(log, std::string(1000, 'o'));
         },
         "the previous log file is a hard link"},
        {"previous generation through a link", true,
         [](const std::string& log, const std::string& previous) {
             std::filesystem::create_symlink(log + ".other", previous);
             writeBytes(log, std::string(1000, 'o'));
         },
         "the previous log file is a symbolic link"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Turns the log on again after the previous case left it at LOG_LEVEL_OFF; without this,
        // later cases would write nothing and return 0.
        g_Log.UseSettings(log_.folder().wide("TestLog"), LOG_LEVEL_VERBOSE, 1000);
        c.plant(log_.logPath(), log_.previousPath());
        const std::string before = readBytes(log_.logPath());
        StderrCapture console;
        // Nothing to say yet: the log is on.
        g_Log.ReportOffReason();
        // The first record meets the obstacle and returns an error. From then on the threshold is
        // LOG_LEVEL_OFF, so the second one is filtered like any record below the threshold: it
        // returns 0 and adds no further console line.
        EXPECT_NE(g_Log.LogError(u"lost"), 0u);
        EXPECT_EQ(g_Log.threshold(), LOG_LEVEL_OFF);
        EXPECT_EQ(toUtf8(g_Log.OffReason()), c.reason);
        EXPECT_EQ(g_Log.LogError(u"also lost"), 0u);
        EXPECT_EQ(console.text(), "Diagnostic log is off for this run: " + std::string(c.reason) + ".\n");
        EXPECT_EQ(readBytes(log_.logPath()), before) << "nothing written, nothing rotated";
        if (c.full) {
            // The refused rotation must leave the link in place. The symbolic link is tested first
            // because its target does not exist, and hard_link_count would throw on it.
            EXPECT_TRUE(std::filesystem::is_symlink(log_.previousPath()) ||
                        std::filesystem::hard_link_count(log_.previousPath()) == 2);
        }
        for (const std::string& p : {log_.logPath(), log_.logPath() + ".other", log_.previousPath(),
                                     log_.previousPath() + ".other"})
            std::filesystem::remove(p);
    }
}

// Undone when the test ends, however it ends: the folder must go again.
class Immutable {
public:
    // Reads the current flags and adds the immutable bit, so the file's other flags survive. set_
    // becomes true only if the open and both ioctl calls succeed; the caller must check set(),
    // since this needs a privilege and a file system that supports it.
    explicit Immutable(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
        int flags = 0;
        set_ = fd_ >= 0 && ::ioctl(fd_, FS_IOC_GETFLAGS, &flags) == 0 &&
               (flags |= FS_IMMUTABLE_FL, ::ioctl(fd_, FS_IOC_SETFLAGS, &flags) == 0);
    }
    // Clears only the bit that was added, through the descriptor kept open since construction, and
    // closes it last.
    ~Immutable() {
        int flags = 0;
        if (set_ && ::ioctl(fd_, FS_IOC_GETFLAGS, &flags) == 0) {
            flags &= ~FS_IMMUTABLE_FL;
            ::ioctl(fd_, FS_IOC_SETFLAGS, &flags);
        }
        if (fd_ >= 0)
            ::close(fd_);
    }
    // A copy would close the same descriptor twice and clear the flag while the other object still
    // counts on it.
    Immutable(const Immutable&) = delete;
    Immutable& operator=(const Immutable&) = delete;
    bool set() const { return set_; }

private:
    int fd_;
    bool set_ = false;
};

TEST_F(CCommonLogTest, FailedRenameIsReportedAndTheRecordStillAppended) {
    const std::string old(1000, 'o');
    writeBytes(log_.logPath(), old);
    // A previous generation that may be replaced but cannot be deleted.
    writeBytes(log_.previousPath(), "older");
    // Linux refuses to rename over an immutable file, which makes the rotation fail. As a local,
    // this is destroyed before the fixture's log_, so the file can be deleted again by then.
    const Immutable stuck(log_.previousPath());
    if (!stuck.set())
        GTEST_SKIP() << "the file system or the account cannot make a file immutable";

    StderrCapture console;
    EXPECT_EQ(g_Log.LogInformation(u"first"), 0u);
    EXPECT_EQ(g_Log.LogInformation(u"second"), 0u);
    const std::string line = "logging: Failed to replace old log file: " + log_.logPath() + "\n";
    // Unlike a refused link, a failed rename does not turn the log off. The file is full for both
    // records, so each one reports the failure and is then appended to the oversized file.
    EXPECT_EQ(console.text(), line + line) << "every record tries the rotation again";
    EXPECT_EQ(readBytes(log_.logPath()),
              old + utf16LeBytes(u"03/05/2013 07:04:09.007 [Information] ZvTarnwick.exe!| first\r\n"
                                 u"03/05/2013 07:04:09.007 [Information] ZvTarnwick.exe!| second\r\n"));
    EXPECT_EQ(readBytes(log_.previousPath()), "older");
}

// The order matters: the test uses the value as an index into its list of reasons.
enum class Blocker { Folder, DanglingLink, MissingFolder };

class CCommonLogOpenFailureTest : public CCommonLogTest, public ::testing::WithParamInterface<Blocker> {};

TEST_P(CCommonLogOpenFailureTest, ReturnsTheSystemErrorAndLaterRecordsStillWork) {
    const std::string path = log_.logPath();
    switch (GetParam()) {
    case Blocker::Folder:
        std::filesystem::create_directory(path);
        break;
    case Blocker::DanglingLink:
        std::filesystem::create_symlink(log_.folder().file("nowhere"), path);
        break;
    case Blocker::MissingFolder:
        // Points the log into a folder that was not created, so path itself stays unused in this
        // case.
        g_Log.UseSettings(log_.folder().wide("missing/TestLog"), LOG_LEVEL_VERBOSE, 1000);
        break;
    }
    EXPECT_NE(g_Log.LogError(u"lost"), 0u);
    EXPECT_FALSE(std::filesystem::exists(log_.folder().file("nowhere")))
        << "the log must never write through a link";
    // What stands at the log's name is refused for the run; a missing
    // folder loses only the record.
    const char* reasons[] = {"the log file is not a regular file", "the log file is a symbolic link", ""};
    EXPECT_EQ(toUtf8(g_Log.OffReason()), reasons[static_cast<int>(GetParam())]);
    EXPECT_EQ(g_Log.threshold() == LOG_LEVEL_OFF, GetParam() != Blocker::MissingFolder);

    // Removes the empty folder or the link itself, not its target, and does nothing if there is no
    // such file. UseSettings then lifts the refusal, and the file must hold only \"kept\": the
    // lost record is not written later.
    std::filesystem::remove(path);
    g_Log.UseSettings(log_.folder().wide("TestLog"), LOG_LEVEL_VERBOSE, 1000);
    EXPECT_EQ(g_Log.LogError(u"kept"), 0u);
    EXPECT_EQ(log_.text(), u"03/05/2013 07:04:09.007 [Error] ZvTarnwick.exe!| kept\r\n");
}

INSTANTIATE_TEST_SUITE_P(Blockers, CCommonLogOpenFailureTest,
                         ::testing::Values(Blocker::Folder, Blocker::DanglingLink, Blocker::MissingFolder));

} // namespace
} // namespace zv
