#include "platform/File.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "platform/posix/OpenedFile.h"
#include "platform/posix/PartFile.h"
#include "platform/posix/RenameNoReplace.h"
#include "text/Utf.h"

namespace zv::platform {

namespace {

std::uint32_t lastError() {
    return static_cast<std::uint32_t>(errno);
}

// The log tells who ran what and where the documents lie: not for every
// user. Readable by the administrators' group where root makes it.
constexpr mode_t kLogMode = 0640;
constexpr const char* kLogGroup = "adm";

// A file this process has just made, whatever the umask said; another
// owner's file is never changed.
void restrictNewLog(int fd, struct stat& st) {
    if (::geteuid() == 0) {
        struct group entry {};
        struct group* found = nullptr;
        char buffer[4096];
        // A service already running with that group makes no call that
        // its system-call filter may refuse.
        if (::getgrnam_r(kLogGroup, &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr &&
            st.st_gid != found->gr_gid && ::fchown(fd, static_cast<uid_t>(-1), found->gr_gid) == 0)
            st.st_gid = found->gr_gid;
    }
    if (::fchmod(fd, kLogMode) == 0)
        st.st_mode = (st.st_mode & ~static_cast<mode_t>(07777)) | kLogMode;
}

} // namespace

std::uint32_t SharedFile::open(std::u16string_view path, std::int64_t* size) {
    close();
    // Non-blocking so that a device or pipe at the name cannot stall the
    // open; it is refused below. Appending, so that every write lands at
    // the end whoever wrote last.
    const std::string native = toSystemBytes(path);
    UniqueFile file;
    struct stat st {};
    std::uint32_t error = posix::openAndInspect(native, O_RDWR | O_NONBLOCK | O_APPEND, file, st);
    if (error == ENOENT) {
        error = posix::openAndInspect(native, O_RDWR | O_CREAT | O_EXCL | O_NONBLOCK | O_APPEND, file, st, kLogMode);
        if (error == 0)
            restrictNewLog(file.get(), st);
        else if (error == EEXIST) // another writer made it meanwhile
            error = posix::openAndInspect(native, O_RDWR | O_NONBLOCK | O_APPEND, file, st);
    }
    if (error != 0)
        return posix::openRefusal(error);
    if (const std::uint32_t refusal = posix::refusalOf(st))
        return refusal;
    file_ = std::move(file);
    if (size != nullptr)
        *size = st.st_size;
    return 0;
}

std::uint32_t SharedFile::size(std::int64_t& bytes) const {
    struct stat st {};
    if (::fstat(file_.get(), &st) != 0)
        return lastError();
    bytes = st.st_size;
    return 0;
}

std::uint32_t SharedFile::seekToEnd() {
    // Opened for appending: each write goes to the end by itself.
    return 0;
}

std::uint32_t SharedFile::write(const void* data, std::size_t size) {
    ssize_t n;
    do {
        n = ::write(file_.get(), data, size);
    } while (n < 0 && errno == EINTR);
    if (n < 0)
        return lastError();
    if (static_cast<std::size_t>(n) != size)
        return ENOSPC;
    return 0;
}

std::uint32_t deleteFile(std::u16string_view path) {
    if (::unlink(toSystemBytes(path).c_str()) != 0)
        return lastError();
    return 0;
}

std::uint32_t inspectSharedFile(std::u16string_view path) {
    struct stat st {};
    if (::lstat(toSystemBytes(path).c_str(), &st) != 0)
        return errno == ENOENT ? 0 : lastError();
    if (S_ISLNK(st.st_mode))
        return kFileIsLink;
    return posix::refusalOf(st);
}

bool isAbsolutePath(std::u16string_view path) {
    return !path.empty() && path.front() == u'/';
}

bool isExistingFolder(std::u16string_view path) {
    struct stat st {};
    return ::stat(toSystemBytes(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::uint32_t moveFileNoReplace(std::u16string_view from, std::u16string_view to) {
    return posix::renameNoReplace(toSystemBytes(from), toSystemBytes(to));
}

std::uint32_t moveFileReplace(std::u16string_view from, std::u16string_view to) {
    if (::rename(toSystemBytes(from).c_str(), toSystemBytes(to).c_str()) != 0)
        return lastError();
    return 0;
}

std::uint32_t exchangePaths(std::u16string_view first, std::u16string_view second) {
    if (::renameat2(AT_FDCWD, toSystemBytes(first).c_str(), AT_FDCWD, toSystemBytes(second).c_str(),
                    RENAME_EXCHANGE) != 0)
        return lastError();
    return 0;
}

namespace {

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

bool isOtherFileSystem(std::uint32_t status) {
    return status == EXDEV;
}

std::uint32_t copyFile(std::u16string_view from, std::u16string_view to, bool replace) {
    const std::string source = toSystemBytes(from);
    UniqueFile in;
    struct stat st {};
    if (const std::uint32_t error = posix::openAndInspect(source, O_RDONLY, in, st))
        return error;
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


std::uint32_t fileSize(std::u16string_view path, std::uint64_t& bytes) {
    struct stat st {};
    if (::stat(toSystemBytes(path).c_str(), &st) != 0)
        return lastError();
    bytes = static_cast<std::uint64_t>(st.st_size);
    return 0;
}

namespace {

bool isOctal(char c) {
    return c >= '0' && c <= '7';
}

// Mount points in mountinfo write blank, tab, line feed and backslash as
// octal escapes.
std::string unescaped(const std::string& field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && isOctal(field[i + 1]) && isOctal(field[i + 2]) &&
            isOctal(field[i + 3])) {
            out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

bool isUnder(const std::string& path, const std::string& mountPoint) {
    if (mountPoint == "/")
        return true;
    return path.compare(0, mountPoint.size(), mountPoint) == 0 &&
           (path.size() == mountPoint.size() || path[mountPoint.size()] == '/');
}

} // namespace

std::u16string fileSystemOf(std::u16string_view path) {
    char resolved[PATH_MAX];
    struct stat st {};
    if (::realpath(posix::folderOf(toSystemBytes(path)).c_str(), resolved) == nullptr || ::stat(resolved, &st) != 0)
        return u"unknown";
    const std::string device = std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev));

    // The deepest mount above the folder; among equals the last, which
    // covers the others. One of the same device wins over the rest.
    std::ifstream table("/proc/self/mountinfo");
    std::string line;
    std::string best;
    std::string bestType;
    bool bestOnDevice = false;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string id, parent, numbers, root, mountPoint;
        if (!(fields >> id >> parent >> numbers >> root >> mountPoint))
            continue;
        const std::size_t dash = line.find(" - ");
        if (dash == std::string::npos)
            continue;
        std::istringstream rest(line.substr(dash + 3));
        std::string type;
        rest >> type;
        mountPoint = unescaped(mountPoint);
        if (!isUnder(resolved, mountPoint))
            continue;
        const bool onDevice = numbers == device;
        if ((onDevice && !bestOnDevice) || (onDevice == bestOnDevice && mountPoint.size() >= best.size())) {
            best = mountPoint;
            bestType = type;
            bestOnDevice = onDevice;
        }
    }
    if (best.empty())
        return u"unknown";
    return fromSystemBytes(best + " (" + bestType + ")");
}

} // namespace zv::platform
