/*
 * Swaps descriptor 2 for a temporary file, which catches stdio and plain write() alike, and swaps
 * it back at the first text() or at destruction.
 */
#include "support/StderrCapture.h"

#include <cstdio>
#include <stdexcept>
#include <unistd.h>

namespace zv::test {

StderrCapture::StderrCapture() {
    // Text buffered earlier still goes to the old stderr.
    std::fflush(stderr);
    FILE* tmp = std::tmpfile();
    if (tmp == nullptr)
        throw std::runtime_error("tmpfile failed");
    file_ = ::dup(::fileno(tmp));
    std::fclose(tmp);
    saved_ = ::dup(STDERR_FILENO);
    if (file_ < 0 || saved_ < 0 || ::dup2(file_, STDERR_FILENO) < 0)
        throw std::runtime_error("cannot redirect stderr");
}

StderrCapture::~StderrCapture() {
    restore();
}

void StderrCapture::restore() {
    if (saved_ < 0)
        return;
    std::fflush(stderr);
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    saved_ = -1;
    // The duplicated descriptors share one file offset, left behind the last write, so reading
    // starts with a rewind.
    if (::lseek(file_, 0, SEEK_SET) == 0) {
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(file_, buffer, sizeof buffer)) > 0)
            text_.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(file_);
    file_ = -1;
}

std::string StderrCapture::text() {
    restore();
    return text_;
}

} // namespace zv::test
