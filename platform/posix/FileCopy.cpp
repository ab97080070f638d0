/*
 * Moves a file's content where a rename cannot: isOtherFileSystem recognises the error that calls
 * for it, and copyFileReplace and copyFileNoReplace share copyFile for the work. That opens and
 * checks the source, fills a part file, commits it under the target name and last removes the
 * source. The order matters: a failure at any step up to the commit returns with the source still
 * in place.
 */
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/File.h"
#include "platform/posix/OpenedFile.h"
#include "platform/posix/PartFile.h"
#include "text/Utf.h"

namespace zv::platform {

namespace {

std::uint32_t lastError() {
    return static_cast<std::uint32_t>(errno);
}

std::uint32_t copyContent(int from, int to) {
    std::vector<char> buffer(1 << 20);
    for (;;) {
        ssize_t got;
        do {
            got = ::read(from, buffer.data(), buffer.size());
        } while (got < 0 && errno == EINTR);
        if (got < 0)
            return lastError();
        if (got == 0)
            return 0;
        for (ssize_t done = 0; done < got;) {
            // write may take fewer bytes than offered: with got at 1000 and a first write of 600,
            // done becomes 600 and the next turn offers the remaining 400.
            const ssize_t n = ::write(to, buffer.data() + done, static_cast<std::size_t>(got - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return lastError();
            if (n == 0)
                return ENOSPC;
            done += n;
        }
    }
}

} // namespace

// rename gives EXDEV when the two names lie on different mounts.
bool isOtherFileSystem(std::uint32_t status) {
    return status == EXDEV;
}

namespace {

std::uint32_t copyFile(std::u16string_view from, std::u16string_view to, bool replace) {
    const std::string source = toSystemBytes(from);
    UniqueFile in;
    struct stat st {};
    if (const std::uint32_t error = posix::openAndInspect(source, O_RDONLY, in, st))
        return error;
    // Folders, pipes and devices are refused before a part file is made for the target.
    if (!S_ISREG(st.st_mode))
        return EINVAL;
    posix::PartFile part;
    if (const std::uint32_t error = part.create(toSystemBytes(to)))
        return error;
    if (const std::uint32_t error = copyContent(in.get(), part.descriptor()))
        return error;
    if (const std::uint32_t error = part.commit(replace))
        return error;
    // The target is complete; like a move that cannot delete its source, the
    // copy still counts.
    ::unlink(source.c_str());
    return 0;
}

} // namespace

std::uint32_t copyFileReplace(std::u16string_view from, std::u16string_view to) {
    return copyFile(from, to, true);
}

std::uint32_t copyFileNoReplace(std::u16string_view from, std::u16string_view to) {
    return copyFile(from, to, false);
}

// Follows a symbolic link to the size of its target; bytes is left alone on failure.
std::uint32_t fileSize(std::u16string_view path, std::uint64_t& bytes) {
    struct stat st {};
    if (::stat(toSystemBytes(path).c_str(), &st) != 0)
        return lastError();
    bytes = static_cast<std::uint64_t>(st.st_size);
    return 0;
}

} // namespace zv::platform
