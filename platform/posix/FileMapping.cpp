/*
 * Maps a file read-only in three steps that build on each other: open keeps the descriptor and the
 * size, createMapping checks that they can be mapped, and mapView makes the bytes visible. close
 * undoes them in reverse, and open calls it first, so one object can serve several files in turn.
 */
#include "platform/FileMapping.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "text/Utf.h"

namespace zv::platform {

namespace {

std::uint32_t lastError() {
    return static_cast<std::uint32_t>(errno);
}

} // namespace

FileMapping::~FileMapping() {
    close();
}

std::uint32_t FileMapping::open(std::u16string_view path) {
    close();
    const std::string native = toSystemBytes(path);
    // Non-blocking so that a named pipe at the path cannot stall the open.
    int fd;
    do {
        // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link.
        fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return lastError();
    UniqueFile file(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return lastError();
    file_ = std::move(file);
    size_ = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    return 0;
}

std::uint32_t FileMapping::createMapping() {
    if (!file_.isOpen())
        return EBADF;
    // Only a regular file can be mapped; its descriptor is its mapping.
    struct stat st {};
    if (::fstat(file_.get(), &st) != 0)
        return lastError();
    // mmap refuses a length of zero, so an empty file can be opened but gets no mapping.
    if (!S_ISREG(st.st_mode) || size_ == 0)
        return EINVAL;
    if (size_ > SIZE_MAX)
        return EFBIG;
    // Borrowed from file_, which alone closes it; closeMapping merely forgets the number.
    mapping_ = file_.get();
    return 0;
}

std::uint32_t FileMapping::mapView() {
    if (mapping_ == kNoMapping)
        return file_.isOpen() ? EINVAL : EBADF;
    unmapView();
    void* view = ::mmap(nullptr, static_cast<std::size_t>(size_), PROT_READ, MAP_PRIVATE, mapping_, 0);
    if (view == MAP_FAILED)
        return lastError();
    view_ = static_cast<const unsigned char*>(view);
    return 0;
}

void FileMapping::unmapView() {
    if (view_ != nullptr)
        ::munmap(const_cast<unsigned char*>(std::exchange(view_, nullptr)), static_cast<std::size_t>(size_));
}

void FileMapping::closeMapping() {
    unmapView();
    mapping_ = kNoMapping;
}

void FileMapping::close() {
    // The view goes first, because munmap needs size_ as it was when mapped.
    closeMapping();
    file_.reset();
    size_ = 0;
}

} // namespace zv::platform
