#include "document/DocumentStream.h"

#include <bit>
#include <cstddef>
#include <cstring>
#include <utility>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "text/Utf8Encode.h"
#include "text/XmlChars.h"

namespace zv {

namespace {

#if defined(__SSE2__)
constexpr std::ptrdiff_t kBlock = 16;

// Narrows the block at p into out when it is ASCII without a line feed;
// false (and nothing written) otherwise.
bool copyPlainBlock(const char16_t* p, char* out) {
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8));
    const __m128i beyondAscii = _mm_and_si128(_mm_or_si128(low, high), _mm_set1_epi16(static_cast<short>(0xFF80)));
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(beyondAscii, _mm_setzero_si128())) != 0xFFFF)
        return false;
    const __m128i bytes = _mm_packus_epi16(low, high);
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n'))) != 0)
        return false;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
    return true;
}

// The same for eight units: the short texts between the markup.
constexpr std::ptrdiff_t kHalfBlock = 8;

bool copyPlainHalfBlock(const char16_t* p, char* out) {
    const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i beyondAscii = _mm_and_si128(units, _mm_set1_epi16(static_cast<short>(0xFF80)));
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(beyondAscii, _mm_setzero_si128())) != 0xFFFF)
        return false;
    const __m128i bytes = _mm_packus_epi16(units, units);
    if ((_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n'))) & 0xFF) != 0)
        return false;
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), bytes);
    return true;
}
#else
// A plain loop over a fixed count the compiler turns into vector instructions.
constexpr std::ptrdiff_t kBlock = 8;

bool copyPlainBlock(const char16_t* p, char* out) {
    unsigned special = 0;
    for (std::ptrdiff_t i = 0; i < kBlock; ++i)
        special |= static_cast<unsigned>(p[i] >= 0x80) | static_cast<unsigned>(p[i] == u'\n');
    if (special != 0)
        return false;
    char bytes[kBlock];
    for (std::ptrdiff_t i = 0; i < kBlock; ++i)
        bytes[i] = static_cast<char>(p[i]);
    std::memcpy(out, bytes, sizeof bytes);
    return true;
}
#endif

// Character data that is printable ASCII outside markup goes out as it is.
constexpr bool isPlainAscii(char16_t c) {
    return c >= 0x20 && c < 0x80 && c != u'&' && c != u'<' && c != u'>';
}

#if defined(__SSE2__)
// Narrows the units at p into out, however many are plain, and returns a
// mask of those that are not. Saturation narrows every unit from 0x80 on to
// a byte that is negative or zero, so that one signed compare below the
// space finds them together with the control characters.
unsigned narrowCharacterData(__m128i bytes, char* out, bool whole) {
    __m128i special = _mm_cmplt_epi8(bytes, _mm_set1_epi8(0x20));
    special = _mm_or_si128(special, _mm_cmpeq_epi8(bytes, _mm_set1_epi8('&')));
    special = _mm_or_si128(special, _mm_cmpeq_epi8(bytes, _mm_set1_epi8('<')));
    special = _mm_or_si128(special, _mm_cmpeq_epi8(bytes, _mm_set1_epi8('>')));
    if (whole)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
    else
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), bytes);
    return static_cast<unsigned>(_mm_movemask_epi8(special));
}
#endif

// Copies the plain character data at p, up to stop, narrowed into out;
// returns the first unit that needs more, or stop.
const char16_t* copyCharacterData(const char16_t* p, const char16_t* stop, char*& out) {
#if defined(__SSE2__)
    while (stop - p >= kBlock) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8));
        const unsigned special = narrowCharacterData(_mm_packus_epi16(low, high), out, true);
        if (special != 0) {
            const int plain = std::countr_zero(special);
            out += plain;
            return p + plain;
        }
        p += kBlock;
        out += kBlock;
    }
    if (stop - p >= kHalfBlock) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const unsigned special = narrowCharacterData(_mm_packus_epi16(units, units), out, false) & 0xFFu;
        const int plain = special != 0 ? std::countr_zero(special) : static_cast<int>(kHalfBlock);
        out += plain;
        p += plain;
        if (special != 0)
            return p;
    }
#endif
    while (p < stop && isPlainAscii(*p))
        *out++ = static_cast<char>(*p++);
    return p;
}

// Escapes the unit at p, which is no plain ASCII and no zero, into out,
// together with the low surrogate after it for a pair; returns the unit after.
const char16_t* escapeUnit(const char16_t* p, const char16_t* end, char*& out) {
    const char16_t c = *p;
    std::uint32_t codePoint = c;
    if (const std::string_view reference = xml::reference(c); !reference.empty()) {
        std::memcpy(out, reference.data(), reference.size());
        out += reference.size();
        return p + 1;
    }
    if (c == u'\n') {
        *out++ = '\r';
        *out++ = '\n';
        return p + 1;
    }
    if (xml::isHighSurrogate(c) && end - p >= 2 && xml::isLowSurrogate(p[1])) {
        out += utf8::encode(utf8::combineSurrogates(c, p[1]), out);
        return p + 2;
    }
    if (!xml::isPlainText(c))
        codePoint = utf8::kReplacement;
    out += utf8::encode(codePoint, out);
    return p + 1;
}

} // namespace

void DocumentStream::writeEscaped(std::u16string_view text) {
    if (buffer_ == nullptr)
        return;
    endText();
    // No unit takes more than five bytes (a reference), so the room for a
    // stretch of the text is known before it is escaped.
    constexpr std::size_t kMostBytes = 5;
    constexpr std::size_t kLeastRoom = kMostBytes * 16;
    const char16_t* p = text.data();
    const char16_t* const end = p + text.size();
    while (p < end) {
        if (kBufferSize - used_ < kLeastRoom)
            flush();
        const std::size_t room = (kBufferSize - used_) / kMostBytes;
        const char16_t* const stop = static_cast<std::size_t>(end - p) > room ? p + room : end;
        char* out = buffer_ + used_;
        while (p < stop) {
            p = copyCharacterData(p, stop, out);
            if (p == stop)
                break;
            if (*p == 0) {
                used_ = static_cast<std::size_t>(out - buffer_);
                return;
            }
            p = escapeUnit(p, end, out);
        }
        used_ = static_cast<std::size_t>(out - buffer_);
    }
}

void DocumentStream::write(std::u16string_view text) {
    if (buffer_ == nullptr)
        return;
    const char16_t* p = text.data();
    const char16_t* const end = p + text.size();
    while (p < end) {
        if (pendingHigh_ == 0 && *p < 0x80) {
            p = copyAscii(p, end);
            continue;
        }
        putCharacter(*p++);
    }
}

const char16_t* DocumentStream::copyAscii(const char16_t* p, const char16_t* end) {
    // Runs of ASCII, the bulk of a document, are copied a block at a time
    // where a block holds no line feed. No unit takes more than two bytes,
    // so the room is known before the copy.
    if (kBufferSize - used_ < 2)
        flush();
    const auto room = static_cast<std::ptrdiff_t>((kBufferSize - used_) / 2);
    const char16_t* const stop = end - p > room ? p + room : end;
    char* out = buffer_ + used_;
    while (p < stop) {
        if (stop - p >= kBlock && copyPlainBlock(p, out)) {
            p += kBlock;
            out += kBlock;
            continue;
        }
#if defined(__SSE2__)
        if (stop - p >= kHalfBlock && copyPlainHalfBlock(p, out)) {
            p += kHalfBlock;
            out += kHalfBlock;
            continue;
        }
#endif
        // One unit at a time up to the end of this block.
        const char16_t* const blockEnd = stop - p > kBlock ? p + kBlock : stop;
        for (; p < blockEnd; ++p) {
            const char16_t c = *p;
            if (c >= 0x80) {
                used_ = static_cast<std::size_t>(out - buffer_);
                return p;
            }
            if (c == u'\n')
                *out++ = '\r';
            *out++ = static_cast<char>(c);
        }
    }
    used_ = static_cast<std::size_t>(out - buffer_);
    return p;
}

void DocumentStream::writeEncodedSlowly(std::string_view bytes) {
    if (buffer_ == nullptr)
        return;
    endText();
    for (const char byte : bytes)
        put(byte);
}

void DocumentStream::putCharacter(char16_t c) {
    std::uint32_t codePoint = c;
    if (pendingHigh_ != 0) {
        const char16_t high = std::exchange(pendingHigh_, char16_t{0});
        if (utf8::isLowSurrogate(c)) {
            putCodePoint(utf8::combineSurrogates(high, c));
            return;
        }
        putCodePoint(utf8::kReplacement);
    }
    if (c == u'\n') {
        put('\r');
    } else if (utf8::isHighSurrogate(c)) {
        pendingHigh_ = c;
        return;
    } else if (utf8::isLowSurrogate(c)) {
        codePoint = utf8::kReplacement;
    }
    putCodePoint(codePoint);
}

void DocumentStream::endText() {
    // A high surrogate that no low one followed.
    if (pendingHigh_ != 0) {
        pendingHigh_ = 0;
        putCodePoint(utf8::kReplacement);
    }
}

void DocumentStream::putCodePoint(std::uint32_t codePoint) {
    char bytes[4];
    const std::size_t count = utf8::encode(codePoint, bytes);
    for (std::size_t i = 0; i < count; ++i)
        put(bytes[i]);
}

std::uint32_t DocumentStream::open(std::u16string_view path) {
    close();
    pendingHigh_ = 0;
    used_ = 0;
    if (const std::uint32_t error = file_.open(path))
        return error;
    buffer_ = file_.buffer();
    put('\xEF');
    put('\xBB');
    put('\xBF');
    return 0;
}

void DocumentStream::flush() {
    if (used_ == 0)
        return;
    ++buffersFilled_;
    buffer_ = file_.handOver(used_);
    used_ = 0;
}

std::uint32_t DocumentStream::close() {
    if (buffer_ == nullptr)
        return file_.close();
    endText();
    const std::uint32_t error = file_.close(used_);
    used_ = 0;
    ++buffersFilled_;
    buffer_ = nullptr;
    return error;
}

} // namespace zv
