/*
 * Reads a file by name while it may grow or be replaced, and sleeps until there is a reason to
 * look again. Opening records the device and inode of what was opened; identityAt gives the same
 * pair for what stands at a name now, so the two can be compared. The waiting side polls two
 * descriptors, one for changes in a folder and one for stop signals, which watch and
 * holdStopSignals set up beforehand.
 */
#include "platform/FollowedFile.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/inotify.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/Descriptor.h"
#include "text/Utf.h"

namespace zv::platform {

namespace {

FileIdentity identityOf(const struct stat& st) {
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

sigset_t stopSet() {
    sigset_t set;
    sigemptyset(&set);
    for (const int s : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&set, s);
    return set;
}

// Reads what is there without waiting.
void drain(int fd) {
    // Both kinds of descriptor drained here are non-blocking, which is what ends the loop. The
    // buffer must hold at least one whole inotify event, or the read fails and the events stay
    // queued.
    char buffer[4096];
    while (::read(fd, buffer, sizeof buffer) > 0) {
    }
}

} // namespace

std::uint32_t FollowedFile::open(std::u16string_view path) {
    file_.reset();
    // Non-blocking, so that a pipe at the name cannot stall the open.
    const int fd = ::open(toSystemBytes(path).c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return static_cast<std::uint32_t>(errno);
    UniqueFile file(fd);
    struct stat st {};
    // Asked of the descriptor, not the name, so the identity belongs to the opened file even if
    // the name is replaced meanwhile.
    if (::fstat(fd, &st) != 0)
        return static_cast<std::uint32_t>(errno);
    // A read-only open of a folder succeeds, so it has to be refused here.
    if (S_ISDIR(st.st_mode))
        return EISDIR;
    identity_ = identityOf(st);
    file_ = std::move(file);
    return 0;
}

std::uint32_t FollowedFile::read(char* buffer, std::size_t size, std::size_t& got) {
    return posix::readSome(file_.get(), buffer, size, got);
}

std::uint32_t identityAt(std::u16string_view path, FileIdentity& identity) {
    struct stat st {};
    if (::stat(toSystemBytes(path).c_str(), &st) != 0)
        return static_cast<std::uint32_t>(errno);
    identity = identityOf(st);
    return 0;
}

bool isNoSuchFile(std::uint32_t status) {
    return status == ENOENT || status == ENOTDIR;
}

static_assert(sizeof(sigset_t) <= sizeof(SavedSignalMask::bytes), "room for the saved signal mask");

ChangeWait::~ChangeWait() {
    if (!holding_)
        return;
    // A signal that came after the last wait would end the process once given back.
    if (signals_.isOpen())
        drain(signals_.get());
    sigset_t old;
    std::memcpy(&old, saved_.bytes, sizeof old);
    ::sigprocmask(SIG_SETMASK, &old, nullptr);
}

std::uint32_t ChangeWait::holdStopSignals() {
    if (holding_)
        return 0;
    const sigset_t set = stopSet();
    sigset_t old;
    if (::sigprocmask(SIG_BLOCK, &set, &old) != 0)
        return static_cast<std::uint32_t>(errno);
    std::memcpy(saved_.bytes, &old, sizeof old);
    // Set before signalfd is tried: if that fails, the mask is already changed and the destructor
    // must restore it.
    holding_ = true;
    const int fd = ::signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
    if (fd < 0)
        return static_cast<std::uint32_t>(errno);
    signals_.reset(fd);
    return 0;
}

std::uint32_t ChangeWait::watch(std::u16string_view folder) {
    const int fd = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (fd < 0)
        return static_cast<std::uint32_t>(errno);
    UniqueFile changes(fd);
    const std::string path = folder.empty() ? std::string(".") : toSystemBytes(folder);
    if (::inotify_add_watch(fd, path.c_str(),
                            IN_MODIFY | IN_CREATE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE | IN_CLOSE_WRITE) < 0)
        return static_cast<std::uint32_t>(errno);
    // Replaced only once the new watch stands; a failure leaves the earlier one in place.
    changes_ = std::move(changes);
    return 0;
}

ChangeWait::Wake ChangeWait::wait(int milliseconds) {
    pollfd fds[2] = {{changes_.get(), POLLIN, 0}, {signals_.get(), POLLIN, 0}};
    int n = 0;
    do {
        // An interrupted poll starts again with the full time.
        n = ::poll(fds, 2, milliseconds);
    } while (n < 0 && errno == EINTR);
    if (n <= 0)
        return Wake::TimedOut;
    // Looked at first, so a stop wins over a change that arrived together with it.
    if ((fds[1].revents & POLLIN) != 0) {
        signalfd_siginfo info{};
        if (::read(signals_.get(), &info, sizeof info) == static_cast<ssize_t>(sizeof info))
            return Wake::Stopped;
    }
    // Emptied so that the next poll sleeps again; many events thus become one wake.
    if ((fds[0].revents & POLLIN) != 0)
        drain(changes_.get());
    return Wake::Changed;
}

} // namespace zv::platform
