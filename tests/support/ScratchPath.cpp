/*
 * Makes a file or folder under a fresh name and has it removed by the destructor or, if a signal
 * comes first, by a signal handler. The constructor enters the path in a fixed table of slots, and
 * the first entry also installs the handlers. On a signal, the handler deletes the held paths of
 * its own process, then passes the signal to the action saved for it. The atomic state of a slot
 * is what tells the handler that the path in it is complete.
 */
#include "support/ScratchPath.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <iterator>
#include <mutex>
#include <pthread.h>
#include <system_error>
#include <unistd.h>

#include "platform/posix/SignalChain.h"

namespace zv::test {

namespace {

// The paths a signal removes. Fixed storage that needs no constructor and
// no destructor: it is there before the first static is made and after the
// last is gone, and a signal handler may read it.
enum : int { kFree, kFilling, kHeld };

// Goes from kFree through kFilling to kHeld and back to kFree. The owner and path mean something
// only while the state is kHeld.
struct Slot {
    std::atomic<int> state{kFree};
    pid_t owner = 0;
    char path[PATH_MAX] = {};
};

constexpr int kSlots = 64;
Slot g_slots[kSlots];

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction g_previous[std::size(kSignals)];
std::once_flag g_installed;

// Each open level keeps a 2048-byte buffer on the handler's stack, so sixteen levels take 32 KiB
// for buffers. A folder below that is not opened and goes only if it is empty.
constexpr int kDeepest = 16;

// Only calls a signal handler may make: no allocation, no stdio.
void removeTree(int parent, const char* name, int depth) {
    // Unlinking a folder this way fails with EISDIR on Linux and EPERM by POSIX, so just these two
    // errors lead on to the folder steps. A symbolic link is unlinked itself and its target stays.
    if (::unlinkat(parent, name, 0) == 0 || (errno != EISDIR && errno != EPERM))
        return;
    const int folder = depth < kDeepest ? ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC) : -1;
    if (folder >= 0) {
        alignas(dirent64) char entries[2048];
        // Removing entries while the folder is read may hide some of the
        // rest: read it again until a pass finds none.
        for (int pass = 0; pass < 8; ++pass) {
            bool found = false;
            ::lseek(folder, 0, SEEK_SET);
            ssize_t n;
            while ((n = ::getdents64(folder, entries, sizeof entries)) > 0) {
                for (ssize_t at = 0; at < n;) {
                    const auto* entry = reinterpret_cast<const dirent64*>(entries + at);
                    // Records differ in length, so each one says where the next begins.
                    at += entry->d_reclen;
                    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
                        continue;
                    found = true;
                    removeTree(folder, entry->d_name, depth + 1);
                }
            }
            // An entry that cannot be removed is found again on each pass, and the limit of eight
            // passes then ends the loop.
            if (!found)
                break;
        }
        ::close(folder);
    }
    ::unlinkat(parent, name, AT_REMOVEDIR);
}

void removeHeld(int signal, siginfo_t* info, void* context) {
    const int savedErrno = errno;
    // A forked child inherits the table, and the owner check keeps it from deleting its parent's
    // paths.
    const pid_t self = ::getpid();
    for (Slot& slot : g_slots)
        if (slot.state.load(std::memory_order_acquire) == kHeld && slot.owner == self)
            removeTree(AT_FDCWD, slot.path, 0);
    // Finds the index shared by kSignals and g_previous: SIGTERM gives 1. The bound stops at the
    // last entry, so the index stays in range.
    std::size_t i = 0;
    while (i + 1 < std::size(kSignals) && kSignals[i] != signal)
        ++i;
    zv::platform::passSignalOn(g_previous[i], signal, info, context);
    errno = savedErrno;
}

void installHandlers() {
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        struct sigaction current {};
        if (::sigaction(kSignals[i], nullptr, &current) != 0)
            continue;
        // An ignored signal (a background job's SIGINT, nohup's SIGHUP)
        // ends nothing and stays ignored.
        if ((current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_IGN)
            continue;
        // Saved before our handler is installed, because a signal may arrive at once and the
        // handler reads it.
        g_previous[i] = current;
        struct sigaction ours {};
        ours.sa_sigaction = removeHeld;
        ours.sa_flags = SA_SIGINFO | SA_RESTART;
        sigfillset(&ours.sa_mask);
        ::sigaction(kSignals[i], &ours, nullptr);
    }
}

int hold(const std::string& path) {
    std::call_once(g_installed, installHandlers);
    if (path.size() < PATH_MAX) {
        for (int i = 0; i < kSlots; ++i) {
            int expected = kFree;
            // Claims the slot, so two threads cannot fill the same one. The handler skips it while
            // it is kFilling.
            if (g_slots[i].state.compare_exchange_strong(expected, kFilling, std::memory_order_acq_rel)) {
                g_slots[i].owner = ::getpid();
                std::memcpy(g_slots[i].path, path.c_str(), path.size() + 1);
                // Stored last: whoever sees kHeld with an acquire load also sees the owner and
                // path written above.
                g_slots[i].state.store(kHeld, std::memory_order_release);
                return i;
            }
        }
    }
    std::fprintf(stderr, "%s is not removed on a signal: more than %d scratch paths at once, or too long a name\n",
                 path.c_str(), kSlots);
    // With no slot the path still works, and the destructor still removes it.
    return -1;
}

void release(int slot) {
    if (slot >= 0)
        g_slots[slot].state.store(kFree, std::memory_order_release);
}

// Between making a path and holding it, a signal would leave it behind.
class SignalsHeldBack {
public:
    SignalsHeldBack() {
        sigset_t set;
        sigemptyset(&set);
        for (const int signal : kSignals)
            sigaddset(&set, signal);
        ::pthread_sigmask(SIG_BLOCK, &set, &saved_);
    }
    // Puts back the saved mask instead of unblocking, so a signal the caller had blocked stays
    // blocked.
    ~SignalsHeldBack() { ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
    SignalsHeldBack(const SignalsHeldBack&) = delete;
    SignalsHeldBack& operator=(const SignalsHeldBack&) = delete;

private:
    sigset_t saved_;
};

} // namespace

ScratchPath::ScratchPath(Kind kind, const std::string& prefix, const std::string& suffix) {
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec) {
        std::fprintf(stderr, "no temporary folder: %s\n", ec.message().c_str());
        return;
    }
    std::string name = (base / (prefix + "XXXXXX")).string();
    // Lives until the constructor returns, so a signal held back here arrives when the path is
    // already in its slot.
    const SignalsHeldBack heldBack;
    if (kind == Kind::Folder) {
        if (::mkdtemp(name.data()) == nullptr) {
            std::fprintf(stderr, "cannot make %s: %s\n", name.c_str(), std::strerror(errno));
            return;
        }
    } else {
        name += suffix;
        // The random part sits before the suffix, so the call needs the suffix's length: 4 for
        // ".log".
        const int fd = ::mkostemps(name.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
        if (fd < 0) {
            std::fprintf(stderr, "cannot make %s: %s\n", name.c_str(), std::strerror(errno));
            return;
        }
        ::close(fd);
    }
    path_ = std::move(name);
    owner_ = ::getpid();
    slot_ = hold(path_);
}

ScratchPath::~ScratchPath() {
    if (path_.empty() || owner_ != ::getpid())
        return;
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
    if (ec)
        std::fprintf(stderr, "cannot remove %s: %s\n", path_.c_str(), ec.message().c_str());
    // Released only now: a signal while it is removed finishes the work.
    release(slot_);
}

} // namespace zv::test
