/*
 * Checks how the name of a document is built from a local time and an optional suffix, how a later
 * run within the same second gets a number, and how such a name is read back. Writing and reading
 * are held against each other: what documentFileName gives must come back from
 * parseDocumentFileName with the same time and suffix. Near misses of the form must be refused,
 * and a refusal must leave the caller's DocumentName untouched. The expected names are spelt out
 * in full, so a change to the form of the name has to be made here too.
 */
#include <string>

#include <gtest/gtest.h>

#include "document/DocumentName.h"
#include "support/CaseName.h"
#include "text/Utf.h"

namespace zv::document {
namespace {

// Takes the fields unchecked, so a second of 60 can be built, and leaves the milliseconds at their
// default.
platform::LocalTime timeOf(int year, int month, int day, int hour, int minute, int second) {
    platform::LocalTime t;
    t.year = year;
    t.month = month;
    t.day = day;
    t.hour = hour;
    t.minute = minute;
    t.second = second;
    return t;
}

TEST(DocumentName, WritesTheTimeZeroPaddedWithTheSuffixBeforeTheExtension) {
    // Each part from the month down has a single digit, so a missing zero would show: month 1 must
    // be written as 01.
    const platform::LocalTime t = timeOf(2026, 1, 2, 3, 4, 5);
    EXPECT_EQ(documentTimeStamp(t), u"20260102-030405");
    EXPECT_EQ(documentFileName(t), u"ZvTarnwick-20260102-030405.xml");
    EXPECT_EQ(documentFileName(t, u"k3x9a0b7zq"), u"ZvTarnwick-20260102-030405-k3x9a0b7zq.xml");
    // Milliseconds are not part of the name.
    platform::LocalTime late = timeOf(1999, 12, 31, 23, 59, 59);
    late.milliseconds = 999;
    EXPECT_EQ(documentFileName(late), u"ZvTarnwick-19991231-235959.xml");
}

TEST(DocumentName, NumbersTheLaterRunsOfOneSecondBeforeTheExtension) {
    const std::u16string target = u"/var/lib/zvtarnwick/ZvTarnwick-20260102-030405.xml";
    // Number 1 stands for the first run and gives the target back unchanged; numbering starts to
    // show at 2.
    EXPECT_EQ(numberedDocumentName(target, 1), target);
    EXPECT_EQ(numberedDocumentName(target, 2), u"/var/lib/zvtarnwick/ZvTarnwick-20260102-030405-2.xml");
    EXPECT_EQ(numberedDocumentName(target, 1000), u"/var/lib/zvtarnwick/ZvTarnwick-20260102-030405-1000.xml");
    // A target without an extension still ends in .xml, with the number before it.
    EXPECT_EQ(numberedDocumentName(u"C:\\out\\name", 3), u"C:\\out\\name-3.xml");
}

TEST(DocumentName, ReadsBackWhatItWrites) {
    // The empty suffix means none: it is written without a dash and reads back as empty. A dash
    // with nothing after it is refused, as EmptySuffix below shows.
    for (const std::u16string_view suffix : {u"", u"2", u"1000", u"k3x9a0b7zq"}) {
        // A leap day, an hour and minute of zero, and a leap second: values at the edge that a
        // reader must still accept.
        const platform::LocalTime t = timeOf(2024, 2, 29, 0, 0, 60);
        DocumentName name;
        ASSERT_TRUE(parseDocumentFileName(documentFileName(t, suffix), name)) << toUtf8(suffix);
        EXPECT_EQ(name.time.year, 2024);
        EXPECT_EQ(name.time.month, 2);
        EXPECT_EQ(name.time.day, 29);
        EXPECT_EQ(name.time.hour, 0);
        EXPECT_EQ(name.time.minute, 0);
        EXPECT_EQ(name.time.second, 60);
        EXPECT_EQ(name.time.milliseconds, 0);
        EXPECT_EQ(name.suffix, suffix);
    }
}

struct RefusedName {
    const char* name;
    std::u16string fileName;
};

class DocumentNameRefused : public ::testing::TestWithParam<RefusedName> {};

TEST_P(DocumentNameRefused, LeavesTheNameAsItWas) {
    // Filled with values that none of the refused names holds, so a parse that wrote some fields
    // before it failed would be noticed.
    DocumentName name;
    name.time.year = 1;
    name.suffix = u"kept";
    EXPECT_FALSE(parseDocumentFileName(GetParam().fileName, name));
    EXPECT_EQ(name.time.year, 1);
    EXPECT_EQ(name.suffix, u"kept");
}

// Each name breaks one rule of the form: exact prefix and extension, eight digits, a dash, six
// digits, then optionally a dash and one suffix without capitals. SignInTime keeps the width right
// but uses a plus sign, which a general number conversion might take. The ranges are tried just
// outside their ends: month 0 and 13, day 0 and 32, hour 24, minute 60, second 61.
INSTANTIATE_TEST_SUITE_P(
    DocumentName, DocumentNameRefused,
    ::testing::Values(RefusedName{"Empty", u""}, RefusedName{"PrefixOnly", u"ZvTarnwick-.xml"},
                      RefusedName{"InAFolder", u"/tmp/ZvTarnwick-20260102-030405.xml"},
                      RefusedName{"OtherPrefix", u"host-20260102-030405.xml"},
                      RefusedName{"PrefixInOtherCase", u"zvtarnwick-20260102-030405.xml"},
                      RefusedName{"OtherExtension", u"ZvTarnwick-20260102-030405.xml.gz"},
                      RefusedName{"NoExtension", u"ZvTarnwick-20260102-030405"},
                      RefusedName{"ShortTime", u"ZvTarnwick-20260102-03040.xml"},
                      RefusedName{"NoDash", u"ZvTarnwick-20260102T030405.xml"},
                      RefusedName{"LetterInTime", u"ZvTarnwick-2026o102-030405.xml"},
                      RefusedName{"SignInTime", u"ZvTarnwick-+0260102-030405.xml"},
                      RefusedName{"MonthZero", u"ZvTarnwick-20260002-030405.xml"},
                      RefusedName{"MonthThirteen", u"ZvTarnwick-20261302-030405.xml"},
                      RefusedName{"DayZero", u"ZvTarnwick-20260100-030405.xml"},
                      RefusedName{"DayThirtyTwo", u"ZvTarnwick-20260132-030405.xml"},
                      RefusedName{"HourTwentyFour", u"ZvTarnwick-20260102-240405.xml"},
                      RefusedName{"MinuteSixty", u"ZvTarnwick-20260102-036005.xml"},
                      RefusedName{"SecondSixtyOne", u"ZvTarnwick-20260102-030461.xml"},
                      RefusedName{"EmptySuffix", u"ZvTarnwick-20260102-030405-.xml"},
                      RefusedName{"SuffixWithoutDash", u"ZvTarnwick-20260102-0304052.xml"},
                      RefusedName{"SuffixInCapitals", u"ZvTarnwick-20260102-030405-AB.xml"},
                      RefusedName{"SuffixOfTwoParts", u"ZvTarnwick-20260102-030405-2-3.xml"},
                      RefusedName{"SuffixWithBlank", u"ZvTarnwick-20260102-030405 (copy).xml"}),
    test::CaseName());

} // namespace
} // namespace zv::document
