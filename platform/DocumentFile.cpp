// The document stream's encoding, the same on every system: only opening,
// writing out the buffer and closing are the system's.

#include "platform/DocumentFile.h"

#include <cstddef>
#include <cstring>
#include <utility>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "text/Utf8Encode.h"

namespace zv::platform {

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

} // namespace

void DocumentFile::write(std::u16string_view text) {
    if (file_ == kNoFile)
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

const char16_t* DocumentFile::copyAscii(const char16_t* p, const char16_t* end) {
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

void DocumentFile::writeEncodedSlowly(std::string_view bytes) {
    if (file_ == kNoFile)
        return;
    endText();
    for (const char byte : bytes)
        put(byte);
}

void DocumentFile::putCharacter(char16_t c) {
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

void DocumentFile::endText() {
    // A high surrogate that no low one followed.
    if (pendingHigh_ != 0) {
        pendingHigh_ = 0;
        putCodePoint(utf8::kReplacement);
    }
}

void DocumentFile::putCodePoint(std::uint32_t codePoint) {
    char bytes[4];
    const std::size_t count = utf8::encode(codePoint, bytes);
    for (std::size_t i = 0; i < count; ++i)
        put(bytes[i]);
}

} // namespace zv::platform
