/*
 * Converts text one character at a time in both directions and leaves what cannot be converted to
 * a callable that the public functions choose. encode joins surrogate pairs and hands over lone
 * ones; decodeInto copies the leading ASCII run, then relies on decodeUtf8 for the other
 * characters. fromSystemBytes and toSystemBytes depend on each other: the mapping of malformed
 * bytes in one must stay the inverse of the other.
 */
#include "text/Utf.h"

#include <cstdint>
#include <cstring>

#include "text/Utf8Encode.h"

namespace zv {

namespace {

void putCodePoint(std::string& out, std::uint32_t cp) {
    char bytes[4];
    out.append(bytes, utf8::encode(cp, bytes));
}

// Values from 0x10000 up need two units. U+1F600 leaves 0xF600, whose upper bits give 0xD83D and
// whose lower ten give 0xDE00.
void putUtf16(std::u16string& out, char32_t cp) {
    if (cp >= 0x10000) {
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
        out.push_back(static_cast<char16_t>(cp));
    }
}

// Lone surrogates go through `lone`, which appends what stands for them.
template <class Lone>
void encode(std::string& out, std::u16string_view text, Lone lone) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::uint32_t c = text[i];
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (utf8::isHighSurrogate(c) && i + 1 < text.size() && utf8::isLowSurrogate(text[i + 1])) {
            putCodePoint(out, utf8::combineSurrogates(c, text[i + 1]));
            ++i;
        } else if (utf8::isHighSurrogate(c) || utf8::isLowSurrogate(c)) {
            lone(out, c);
        } else {
            putCodePoint(out, c);
        }
    }
}

// Malformed bytes go through `bad`, which gives the unit that stands for them.
template <class Bad>
void decodeInto(std::u16string& out, std::string_view bytes, Bad bad) {
    out.clear();
    // One unit per byte is enough: even four bytes give only two units, and a malformed byte gives
    // one.
    out.reserve(bytes.size());
    // ASCII runs, the most of any text, straight in: found eight bytes at
    // a time (none has its top bit set).
    std::size_t ascii = 0;
    for (std::uint64_t word = 0; ascii + sizeof word <= bytes.size(); ascii += sizeof word) {
        // Copied because the bytes need not be aligned for a 64-bit read.
        std::memcpy(&word, bytes.data() + ascii, sizeof word);
        if ((word & 0x8080808080808080) != 0)
            break;
    }
    // Finishes what the words left over: with 11 ASCII bytes the loop above stops at 8 and this
    // one at 11.
    while (ascii < bytes.size() && static_cast<unsigned char>(bytes[ascii]) < 0x80)
        ++ascii;
    out.resize(ascii);
    char16_t* to = out.data();
    const auto* from = reinterpret_cast<const unsigned char*>(bytes.data());
    for (std::size_t i = 0; i < ascii; ++i)
        to[i] = from[i];
    bytes.remove_prefix(ascii);
    while (!bytes.empty()) {
        const auto b0 = static_cast<unsigned char>(bytes[0]);
        if (b0 < 0x80) {
            out.push_back(b0);
            bytes.remove_prefix(1);
            continue;
        }
        const Utf8Character c = decodeUtf8(bytes);
        if (c.valid)
            putUtf16(out, c.codePoint);
        else
            out.push_back(bad(b0));
        // The length is at least 1, even for a malformed sequence, so the loop comes to an end.
        bytes.remove_prefix(c.length);
    }
}

template <class Bad>
std::u16string decode(std::string_view bytes, Bad bad) {
    std::u16string out;
    decodeInto(out, bytes, bad);
    return out;
}

} // namespace

Utf8Character decodeUtf8(std::string_view bytes) {
    Utf8Character c;
    const auto b0 = static_cast<unsigned char>(bytes[0]);
    if (b0 < 0x80) {
        c.codePoint = b0;
        c.valid = true;
        return c;
    }
    std::size_t len = 0;
    std::uint32_t cp = 0;
    // The smallest value that needs this length. It rejects overlong forms: C0 80 decodes to 0,
    // which is below 0x80.
    std::uint32_t min = 0;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        cp = b0 & 0x1Fu;
        min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        cp = b0 & 0x0Fu;
        min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        cp = b0 & 0x07u;
        min = 0x10000;
    }
    // A stray continuation byte or a lead byte from F8 up leaves len at 0; a sequence cut off by
    // the end of the input fails the second test.
    bool ok = len != 0 && len <= bytes.size();
    for (std::size_t k = 1; ok && k < len; ++k) {
        const auto b = static_cast<unsigned char>(bytes[k]);
        if ((b & 0xC0) != 0x80)
            ok = false;
        else
            cp = (cp << 6) | (b & 0x3Fu);
    }
    if (!ok || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return c;
    c.codePoint = cp;
    c.length = len;
    c.valid = true;
    return c;
}

void appendUtf8(std::string& out, std::u16string_view text) {
    encode(out, text, [](std::string& o, std::uint32_t) { putCodePoint(o, utf8::kReplacement); });
}

std::string toUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    appendUtf8(out, text);
    return out;
}

std::u16string fromUtf8(std::string_view bytes) {
    return decode(bytes, [](unsigned char) { return u'\xFFFD'; });
}

void assignFromUtf8(std::u16string& out, std::string_view bytes) {
    decodeInto(out, bytes, [](unsigned char) { return u'\xFFFD'; });
}

std::u16string fromSystemBytes(std::string_view bytes) {
    // Only bytes from 0x80 up get here, so 0xFF becomes U+DCFF. Since decodeUtf8 refuses encoded
    // surrogates, a lone one in the result stands for a malformed byte.
    return decode(bytes, [](unsigned char b) { return static_cast<char16_t>(0xDC00 + b); });
}

std::string toSystemBytes(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    encode(out, text, [](std::string& o, std::uint32_t c) {
        if (c >= 0xDC80 && c <= 0xDCFF)
            o.push_back(static_cast<char>(c - 0xDC00));
        else
            putCodePoint(o, utf8::kReplacement);
    });
    return out;
}

} // namespace zv
