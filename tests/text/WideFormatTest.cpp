/*
 * Pins down the wide printf-style formatter by comparing its output with fixed texts. Most checks
 * go through wformat, which takes its arguments directly; two use wformatRuntime, which appends to
 * a string from an array of FormatArg and so can meet a format that does not fit its arguments.
 */
#include "text/WideFormat.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace zv {
namespace {

// The result is computed while the table is built, so the loop that follows merely compares.
struct Case {
    const char* name;
    std::u16string got;
    std::u16string want;
};

TEST(WideFormat, ConventionsOfTheWideRuntime) {
    const std::u16string text = u"abc";
    // The length prefix decides how many bits of a value count: %hu of 0x12345 keeps 0x2345, which
    // is 9029, %hd of 65535 is -1, and %ld is 32 bits wide even where a long has 64. Exponents
    // have at least three digits, hence 1e+006. A width is a minimum, so 0x1ff is not cut by %02x.
    // The most negative 32-bit value is written as a subtraction because 2147483648 does not fit
    // an int.
    const std::vector<Case> cases = {
        {"s wide text", wformat(u"[%s]", text), u"[abc]"},
        {"ws wide text", wformat(u"[%ws]", u"xyz"), u"[xyz]"},
        {"wc character", wformat(u"%wc", u'Z'), u"Z"},
        {"d", wformat(u"%d", -42), u"-42"},
        {"ld is 32-bit", wformat(u"%ld", std::int32_t{-2147483647 - 1}), u"-2147483648"},
        {"lu", wformat(u"%lu", 4294967295u), u"4294967295"},
        {"lu of a negative payload", wformat(u"%lu", -1), u"4294967295"},
        {"hd truncates to 16 bits", wformat(u"%hd", 65535), u"-1"},
        {"hu keeps the low 16 bits", wformat(u"%hu", 0x12345), u"9029"},
        {"I64d", wformat(u"%I64d", std::int64_t{-9000000000}), u"-9000000000"},
        {"I64u", wformat(u"%I64u", std::numeric_limits<std::uint64_t>::max()), u"18446744073709551615"},
        {"x", wformat(u"%x", 255u), u"ff"},
        {"02x", wformat(u"0x%02x", 10), u"0x0a"},
        {"02x wider value", wformat(u"0x%02x", 0x1ff), u"0x1ff"},
        {"08x", wformat(u"0x%08x", 0x80041064u), u"0x80041064"},
        {"08x small", wformat(u"0x%08x", 1), u"0x00000001"},
        {"08x of a negative status", wformat(u"0x%08x", std::int32_t{-2147217392}), u"0x80041010"},
        {"f", wformat(u"%f", 1.5), u"1.500000"},
        {"f two", wformat(u"%f", 2.0f), u"2.000000"},
        {"g plain", wformat(u"%g", 0.1), u"0.1"},
        {"g integral", wformat(u"%g", 2.0), u"2"},
        {"g million", wformat(u"%g", 1000000.0), u"1e+006"},
        {"g rounded", wformat(u"%g", 123456789.0), u"1.23457e+008"},
        {"g small", wformat(u"%g", 0.00001), u"1e-005"},
        {"g huge keeps three digits", wformat(u"%g", 1e300), u"1e+300"},
        {"g infinity", wformat(u"%g", std::numeric_limits<double>::infinity()), u"inf"},
        {"g minus infinity", wformat(u"%g", -std::numeric_limits<double>::infinity()), u"-inf"},
        {"g nan", wformat(u"%g", std::numeric_limits<double>::quiet_NaN()), u"nan"},
        {"precision star", wformat(u"Kerberos:%.*s", 9, u"localhost\\root"), u"Kerberos:localhost"},
        {"percent", wformat(u"(%d%%)", 12), u"(12%)"},
        {"zero padded", wformat(u"%02d/%02d/%d %02d:%02d:%02d.%03d", 3, 5, 2013, 7, 4, 9, 7),
         u"03/05/2013 07:04:09.007"},
        {"four digits", wformat(u"-%04d%02d%02d", 987, 1, 2), u"-09870102"},
        {"null text", wformat(u"%s", static_cast<const char16_t*>(nullptr)), u"(null)"},
        {"percent sign inside an argument", wformat(u"%s", u"100%d"), u"100%d"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.want) << c.name;
}

// With one argument for three conversions, the first takes the 7 and the other two write nothing,
// while the literal text between them stays.
TEST(WideFormat, RuntimeFormatNeverReadsMissingArguments) {
    std::u16string out;
    const FormatArg args[] = {FormatArg(7)};
    wformatRuntime(out, u"%d and %s and %ld", args);
    EXPECT_EQ(out, u"7 and  and ");
}

TEST(WideFormat, RuntimeMismatchedKindsAreDefined) {
    std::u16string out;
    // Text under a number conversion gives 0, the real 3.9 loses its fraction, and 0x100000005 is
    // cut to its low 16 bits, 5.
    const FormatArg args[] = {FormatArg(u"text"), FormatArg(3.9), FormatArg(std::int64_t{0x100000005})};
    wformatRuntime(out, u"%d|%ld|%hu", args);
    EXPECT_EQ(out, u"0|3|5");
}

TEST(WideFormat, LongTextIsWrittenWhole) {
    // The expected size is the 100000 characters plus the two angle brackets, so a fixed buffer or
    // a cut at the end would show.
    const std::u16string big(100000, u'x');
    EXPECT_EQ(wformat(u"<%s>", big).size(), 100002u);
}

} // namespace
} // namespace zv
