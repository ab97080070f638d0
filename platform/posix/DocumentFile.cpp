#include "platform/DocumentFile.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/OpenedFile.h"
#include "text/Utf.h"

namespace zv::platform {

DocumentFile::~DocumentFile() {
    close();
}

std::uint32_t DocumentFile::open(std::u16string_view path) {
    close();
    error_ = 0;
    pendingHigh_ = 0;
    used_ = 0;
    const std::string native = toSystemBytes(path);
    // Only a file made here and now is written: whatever is found at the
    // name, a file of ours included, belongs to someone else.
    int fd = -1;
    struct stat st {};
    if (const std::uint32_t error = posix::openAndInspect(native, O_WRONLY | O_CREAT | O_EXCL, fd, st))
        return error;
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_nlink != 1) {
        ::close(fd);
        return EEXIST;
    }
    if (::fchmod(fd, 0600) != 0) {
        const auto error = static_cast<std::uint32_t>(errno);
        ::close(fd);
        ::unlink(native.c_str());
        return error;
    }
    fd_ = fd;
    put('\xEF');
    put('\xBB');
    put('\xBF');
    return 0;
}

namespace {

// Code units looked at together on the fast path; a plain loop over a
// fixed count the compiler turns into vector instructions.
constexpr std::ptrdiff_t kBlock = 8;

// True when the block at p is ASCII without a line feed.
bool plainBlock(const char16_t* p) {
    unsigned special = 0;
    for (std::ptrdiff_t i = 0; i < kBlock; ++i)
        special |= static_cast<unsigned>(p[i] >= 0x80) | static_cast<unsigned>(p[i] == u'\n');
    return special == 0;
}

void narrowBlock(const char16_t* p, char* out) {
    char bytes[kBlock];
    for (std::ptrdiff_t i = 0; i < kBlock; ++i)
        bytes[i] = static_cast<char>(p[i]);
    std::memcpy(out, bytes, sizeof bytes);
}

} // namespace

void DocumentFile::write(std::u16string_view text) {
    if (fd_ < 0)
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
    if (sizeof buffer_ - used_ < 2)
        flush();
    const auto room = static_cast<std::ptrdiff_t>((sizeof buffer_ - used_) / 2);
    const char16_t* const stop = end - p > room ? p + room : end;
    char* out = buffer_ + used_;
    while (p < stop) {
        if (stop - p >= kBlock && plainBlock(p)) {
            narrowBlock(p, out);
            p += kBlock;
            out += kBlock;
            continue;
        }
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
    if (fd_ < 0)
        return;
    if (pendingHigh_ != 0) {
        // A high surrogate left alone by the text before.
        pendingHigh_ = 0;
        put('\xEF');
        put('\xBF');
        put('\xBD');
    }
    for (const char byte : bytes)
        put(byte);
}

void DocumentFile::putCharacter(char16_t c) {
    if (pendingHigh_ != 0) {
        const char16_t high = pendingHigh_;
        pendingHigh_ = 0;
        if (c >= 0xDC00 && c <= 0xDFFF) {
            const std::uint32_t cp = 0x10000u + ((static_cast<std::uint32_t>(high) - 0xD800u) << 10) +
                                     (static_cast<std::uint32_t>(c) - 0xDC00u);
            put(static_cast<char>(0xF0 | (cp >> 18)));
            put(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            put(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            put(static_cast<char>(0x80 | (cp & 0x3F)));
            return;
        }
        put('\xEF');
        put('\xBF');
        put('\xBD');
    }
    if (c < 0x80) {
        if (c == u'\n')
            put('\r');
        put(static_cast<char>(c));
    } else if (c < 0x800) {
        put(static_cast<char>(0xC0 | (c >> 6)));
        put(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c >= 0xD800 && c <= 0xDBFF) {
        pendingHigh_ = c;
    } else {
        const char16_t cp = (c >= 0xDC00 && c <= 0xDFFF) ? char16_t{0xFFFD} : c;
        put(static_cast<char>(0xE0 | (cp >> 12)));
        put(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        put(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

void DocumentFile::flush() {
    std::size_t done = 0;
    while (done < used_ && error_ == 0) {
        const ssize_t n = ::write(fd_, buffer_ + done, used_ - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            error_ = static_cast<std::uint32_t>(errno);
        else if (n == 0)
            error_ = ENOSPC;
        else
            done += static_cast<std::size_t>(n);
    }
    used_ = 0;
}

std::uint32_t DocumentFile::close() {
    if (fd_ < 0)
        return error_;
    if (pendingHigh_ != 0) {
        pendingHigh_ = 0;
        put('\xEF');
        put('\xBF');
        put('\xBD');
    }
    flush();
    if (::close(fd_) != 0 && error_ == 0)
        error_ = static_cast<std::uint32_t>(errno);
    fd_ = -1;
    return error_;
}

} // namespace zv::platform
