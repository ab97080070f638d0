// A record's local time without a zone, read in the reader's zone: the
// offset in force at that time, with the hours the clocks skip or repeat.

#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "reader/source/LogTimes.h"
#include "text/Utf.h"

namespace zv::reader {
namespace {

// Reads log stamps with the process set to the Europe/Berlin zone and checks the offset given to
// each. The fixture changes TZ before a test and puts it back afterwards. The shown() helper
// passes lines in order through one LogTimes, which matters because the offset in a repeated hour
// depends on the records before it.
class LogTimesInZone : public ::testing::Test {
protected:
    void SetUp() override {
        // Copied into a string, because the pointer from getenv may no longer hold once setenv has
        // run.
        if (const char* tz = std::getenv("TZ"))
            saved_ = tz;
        // Kept apart from the value, so that a TZ that was set but empty is not confused with one
        // that was not set.
        had_ = std::getenv("TZ") != nullptr;
        ::setenv("TZ", "Europe/Berlin", 1);
        ::tzset();
    }
    void TearDown() override {
        if (had_)
            ::setenv("TZ", saved_.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

    // Each line's shown time, or "-" for a line without one.
    std::vector<std::string> shown(const std::vector<std::u16string>& lines) {
        std::vector<std::string> out;
        for (const std::u16string& line : lines) {
            LogStamp stamp;
            // The first stamp.length characters of the line are replaced by the shown time; the
            // rest follows unchanged.
            out.push_back(times_.read(line, stamp) ? stamp.shown + toUtf8(line.substr(stamp.length)) : "-");
        }
        return out;
    }

    // The test framework builds a new fixture for each test, so no test sees the records of
    // another.
    LogTimes times_;

private:
    std::string saved_;
    bool had_ = false;
};

TEST_F(LogTimesInZone, SummerAndWinterCarryTheirOffsets) {
    EXPECT_EQ(shown({u"07/03/2013 14:05:09.042 [Information] ZvTarnwick.exe!wmain| Saved",
                     u"12/24/2013 00:00:00.007 [Error] a| x", u"03/05/2013 07:04:09.007"}),
              (std::vector<std::string>{"2013-07-03T14:05:09.042+02:00 [Information] ZvTarnwick.exe!wmain| Saved",
                                        "2013-12-24T00:00:00.007+01:00 [Error] a| x",
                                        "2013-03-05T07:04:09.007+01:00"}));
    LogStamp stamp;
    ASSERT_TRUE(times_.read(u"07/03/2013 14:05:09.042 [Information] a| b", stamp));
    // 14:05:09.042 at +02:00 is 12:05:09.042 UTC, in microseconds since 1970.
    EXPECT_EQ(stamp.microseconds, 1372853109042000);
}

// 02:50 followed by 02:05 is a step back, so the second pass of the hour has begun and +01:00
// applies. The later 02:40 stays there, although it is also a possible summer time.
TEST_F(LogTimesInZone, RepeatedHourFollowsTheOrderOfTheRecords) {
    // 27 October 2024: at 03:00 summer time the clocks go back to 02:00.
    EXPECT_EQ(shown({u"10/27/2024 02:10:00.000 a", u"10/27/2024 02:50:00.000 b", u"10/27/2024 02:05:00.000 c",
                     u"10/27/2024 02:40:00.000 d", u"10/27/2024 03:00:00.000 e"}),
              (std::vector<std::string>{"2024-10-27T02:10:00.000+02:00 a", "2024-10-27T02:50:00.000+02:00 b",
                                        "2024-10-27T02:05:00.000+01:00 c", "2024-10-27T02:40:00.000+01:00 d",
                                        "2024-10-27T03:00:00.000+01:00 e"}));
}

// 02:30 never appeared on the clock. With +01:00 it is 01:30 UTC, the same instant as 03:30 at
// +02:00.
TEST_F(LogTimesInZone, SkippedHourTakesTheOffsetBeforeIt) {
    // 31 March 2024: at 02:00 winter time the clocks go forward to 03:00.
    EXPECT_EQ(shown({u"03/31/2024 02:30:00.000 a", u"03/31/2024 03:30:00.000 b"}),
              (std::vector<std::string>{"2024-03-31T02:30:00.000+01:00 a", "2024-03-31T03:30:00.000+02:00 b"}));
}

// Each line fails for one reason: empty, no stamp, a one-digit month, no milliseconds, no blank
// after the stamp, month 13, 30 February, hour 24, no year.
TEST_F(LogTimesInZone, LinesWithoutAStampAreNotRead) {
    EXPECT_EQ(shown({u"", u"second line of a message", u"7/03/2013 14:05:09.042 a", u"07/03/2013 14:05:09 a",
                     u"07/03/2013 14:05:09.042x", u"13/03/2013 14:05:09.042 a", u"02/30/2013 14:05:09.042 a",
                     u"07/03/2013 24:05:09.042 a", u"07/03/ 14:05:09.042 a"}),
              std::vector<std::string>(9, "-"));
}

} // namespace
} // namespace zv::reader
