/*
 * Holds the conversions between bytes and UTF-16 against tables of exact results. System bytes
 * take a lossless route: a byte that is not part of valid UTF-8 becomes a lone low surrogate,
 * which toSystemBytes turns back into that byte. The UTF-8 route is lossy: what cannot be decoded
 * or encoded becomes U+FFFD, whose UTF-8 form is EF BF BD. The tables concentrate on the limits of
 * each sequence length and on broken input.
 */
#include "text/Utf.h"

#include <gtest/gtest.h>

#include <string>

namespace zv {
namespace {

// Names from the system survive the trip into wide text and back byte for
// byte, while the text shown to people gets replacement characters.
TEST(SystemBytes, RoundTripExactlyWhateverTheBytes) {
    struct Case {
        std::string bytes;
        std::u16string wide;
        std::string shown; // toUtf8 of the wide text
    };
    // A stray byte b is held as 0xDC00 + b, so 0xFF becomes U+DCFF. Some literals are split in two
    // because a hex escape takes in every hex digit that follows: "\xFFb" would be one escape.
    const Case cases[] = {
        {"plain.xml", u"plain.xml", "plain.xml"},
        {"caf\xC3\xA9", u"caf\u00E9", "caf\xC3\xA9"},
        {"\xF0\x9F\x98\x80", u"\U0001F600", "\xF0\x9F\x98\x80"},
        {"a\xFF" "b", u"a\xDCFF" u"b", "a\xEF\xBF\xBD" "b"},
        {"\xE9t\xE9", u"\xDCE9t\xDCE9", "\xEF\xBF\xBDt\xEF\xBF\xBD"},
        // Torn, overlong and surrogate sequences: each byte on its own.
        {"\xE2\x82", u"\xDCE2\xDC82", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xC0\xAF", u"\xDCC0\xDCAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xED\xB2\x80", u"\xDCED\xDCB2\xDC80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        // A valid character next to a stray byte keeps both.
        {"\xF0\x9F\x98\x80\x80", u"\U0001F600\xDC80", "\xF0\x9F\x98\x80\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        const std::u16string wide = fromSystemBytes(c.bytes);
        EXPECT_EQ(wide, c.wide);
        EXPECT_EQ(toSystemBytes(wide), c.bytes);
        EXPECT_EQ(toUtf8(wide), c.shown);
        // Decoding as plain UTF-8 loses the stray bytes at once, but the shown text must be the
        // same as by way of the surrogates: one replacement for each such byte.
        EXPECT_EQ(toUtf8(fromUtf8(c.bytes)), c.shown);
    }
}

TEST(SystemBytes, EveryByteValueSurvives) {
    std::string all;
    // In rising order no lead byte is followed by a continuation byte, so the bytes from 0x80 up
    // form no characters and each has to survive alone.
    for (int b = 1; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    EXPECT_EQ(toSystemBytes(fromSystemBytes(all)), all);
}

// The escapes cover U+DC80 to U+DCFF. U+DC7F lies just below them, since bytes under 0x80 are
// ASCII and need no escape, and U+D800 is a high surrogate.
TEST(SystemBytes, OtherLoneSurrogatesHaveNoByte) {
    EXPECT_EQ(toSystemBytes(u"a\xD800" u"b\xDC7F"), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
}

struct Decoding {
    const char* name;
    std::string bytes;
    std::u16string text;
    bool roundTrip; // the text encodes back to the same bytes
};

TEST(Utf, BytesDecodeToTheirCodePointsAndEveryOffendingByteToOneReplacement) {
    // The accepted rows sit on the edges of each length. The refused ones would decode to
    // something forbidden: C0 AF to 0x2F, which fits one byte, ED A0 80 to the surrogate U+D800,
    // and F4 90 80 80 to 0x110000. The row with a zero inside gives its length, as the literal
    // alone would end at the zero.
    const Decoding cases[] = {
        {"last of one byte", "\x7F", u"\u007F", true},
        {"first of two bytes", "\xC2\x80", u"\u0080", true},
        {"last of two bytes", "\xDF\xBF", u"\u07FF", true},
        {"first of three bytes", "\xE0\xA0\x80", u"\u0800", true},
        {"last before the surrogates", "\xED\x9F\xBF", u"\uD7FF", true},
        {"first after the surrogates", "\xEE\x80\x80", u"\uE000", true},
        {"last of three bytes", "\xEF\xBF\xBF", u"\uFFFF", true},
        {"first of four bytes", "\xF0\x90\x80\x80", u"\U00010000", true},
        {"last code point", "\xF4\x8F\xBF\xBF", u"\U0010FFFF", true},
        {"zero inside", std::string("a\0b", 3), std::u16string(u"a\0b", 3), true},
        {"overlong slash", "\xC0\xAF", u"\uFFFD\uFFFD", false},
        {"overlong three bytes", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD", false},
        {"overlong four bytes", "\xF0\x8F\xBF\xBF", u"\uFFFD\uFFFD\uFFFD\uFFFD", false},
        {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD", false},
        {"beyond the last code point", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD", false},
        {"lone continuation byte", "a\x80z", u"a\uFFFDz", false},
        {"cut short at the end", "a\xE2\x82", u"a\uFFFD\uFFFD", false},
        {"cut short by ASCII", "\xE2\x82z", u"\uFFFD\uFFFDz", false},
        {"five-byte lead", "\xF8\x88\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD", false},
        {"invalid bytes", "\xFE\xFF", u"\uFFFD\uFFFD", false},
    };
    for (const Decoding& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fromUtf8(c.bytes), c.text);
        // A replacement encodes as EF BF BD, so rows with refused bytes cannot return to their
        // input.
        if (c.roundTrip) {
            EXPECT_EQ(toUtf8(c.text), c.bytes);
        }
    }
}

TEST(Utf, PairedSurrogatesEncodeAsOneCodePointAndLoneOnesAsAReplacement) {
    // The pair D83D DE00 stands for 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. In the last row the
    // first high surrogate must be replaced without swallowing the second, which still has its low
    // half.
    const struct {
        const char* name;
        std::u16string text;
        std::string bytes;
    } cases[] = {
        {"pair", u"\xD83D\xDE00", "\xF0\x9F\x98\x80"},
        {"lone high", std::u16string{u'a', char16_t(0xD800), u'b'}, "a\xEF\xBF\xBD" "b"},
        {"lone low", std::u16string{char16_t(0xDC00)}, "\xEF\xBF\xBD"},
        {"high at the end", std::u16string{u'a', char16_t(0xDBFF)}, "a\xEF\xBF\xBD"},
        {"low before high", std::u16string{char16_t(0xDC00), char16_t(0xD800)}, "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"two highs then a low", std::u16string{char16_t(0xD800), char16_t(0xD83D), char16_t(0xDE00)},
         "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(toUtf8(c.text), c.bytes);
    }
}

} // namespace
} // namespace zv
