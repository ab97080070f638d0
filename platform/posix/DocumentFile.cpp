#include "platform/DocumentFile.h"

#include <cerrno>
#include <cstddef>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "platform/posix/Descriptor.h"
#include "platform/posix/OpenedFile.h"
#include "text/Utf.h"

namespace zv::platform {

bool DocumentFile::isNameTaken(std::uint32_t error) {
    return error == EEXIST;
}

std::uint32_t DocumentFile::open(std::u16string_view path) {
    restart();
    const std::string native = toSystemBytes(path);
    // Only a file made here and now is written: whatever is found at the
    // name, a file of ours included, belongs to someone else.
    UniqueFile file;
    struct stat st {};
    if (const std::uint32_t error = posix::openAndInspect(native, O_WRONLY | O_CREAT | O_EXCL, file, st))
        return error;
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_nlink != 1)
        return EEXIST;
    if (::fchmod(file.get(), 0600) != 0) {
        const auto error = static_cast<std::uint32_t>(errno);
        file.reset();
        ::unlink(native.c_str());
        return error;
    }
    file_ = std::move(file);
    if (!startBuffers()) {
        file_.reset();
        ::unlink(native.c_str());
        return ENOMEM;
    }
    return 0;
}

std::uint32_t DocumentFile::writeAll(FileHandle file, const char* bytes, std::size_t length) {
    return posix::writeAll(file, bytes, length);
}

} // namespace zv::platform
