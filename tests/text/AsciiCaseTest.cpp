/*
 * Checks that case folding changes the ASCII letters and nothing else, using characters just
 * outside both alphabets and beyond ASCII.
 */
#include "text/AsciiCase.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

TEST(AsciiCase, OnlyTheAsciiLettersFold) {
    // The neighbours of both alphabets, and letters outside ASCII.
    EXPECT_EQ(upperAscii(u"@az[`{AZ\u00e4\u00c4"), u"@AZ[`{AZ\u00e4\u00c4");
    EXPECT_EQ(lowerAscii(u'@'), u'@');
    EXPECT_EQ(lowerAscii(u'['), u'[');
    EXPECT_EQ(lowerAscii(u'A'), u'a');
    EXPECT_EQ(lowerAscii(u'Z'), u'z');
    EXPECT_EQ(lowerAscii(u'\u00c4'), u'\u00c4');
    EXPECT_TRUE(equalsIgnoringAsciiCase(u"Win32_BIOS", u"win32_bios"));
    EXPECT_FALSE(equalsIgnoringAsciiCase(u"\u00e4", u"\u00c4"));
    // These two, 0x40 and 0x60, differ by the same bit as the two cases of a letter.
    EXPECT_FALSE(equalsIgnoringAsciiCase(u"@", u"`"));
    EXPECT_FALSE(equalsIgnoringAsciiCase(u"ab", u"abc"));
}

} // namespace
} // namespace zv
