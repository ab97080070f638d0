/*
 * Writes go to a uniquely named part file, and the path and flag of that file sit in process-wide
 * storage which a signal handler can read without allocating. `create` installs the handlers,
 * opens the file and arms the flag; `commit` syncs, closes, renames and disarms; the destructor's
 * `discard` unlinks what is still armed and puts the earlier handlers back. Each change to the
 * path, the flag or the handlers outside the handler is made with the stop signals held, so the
 * handler sees them agree.
 */
#include "platform/posix/PartFile.h"

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#include <utility>

#include "platform/Random.h"
#include "platform/StopSignals.h"
#include "platform/posix/OpenedFile.h"
#include "platform/posix/RenameNoReplace.h"
#include "platform/posix/SignalChain.h"

namespace zv::platform::posix {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr std::size_t kSignalCount = sizeof kSignals / sizeof kSignals[0];

// What the handler may touch: fixed storage, no allocation.
char g_partPath[4096];
volatile std::sig_atomic_t g_armed = 0;
struct sigaction g_before[kSignalCount];
bool g_installed[kSignalCount];

std::size_t slotOf(int signal) {
    for (std::size_t i = 0; i < kSignalCount; ++i) {
        if (kSignals[i] == signal)
            return i;
    }
    return 0;
}

// `errno` is saved and restored because the handler may interrupt code between a failed call and
// its reading of `errno`.
void removePartOnSignal(int signal, siginfo_t* info, void* context) {
    const int savedErrno = errno;
    if (g_armed != 0) {
        ::unlink(g_partPath);
        g_armed = 0;
    }
    passSignalOn(g_before[slotOf(signal)], signal, info, context);
    errno = savedErrno;
}

void installHandlers() {
    struct sigaction action {};
    action.sa_sigaction = removePartOnSignal;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    ::sigemptyset(&action.sa_mask);
    // With the three signals masked while the handler runs, a second one cannot cut in between the
    // unlink and the clearing of the flag.
    for (int s : kSignals)
        ::sigaddset(&action.sa_mask, s);
    for (std::size_t i = 0; i < kSignalCount; ++i) {
        g_installed[i] = ::sigaction(kSignals[i], &action, &g_before[i]) == 0;
        // An ignored signal does not end the run; leave it ignored.
        if (g_installed[i] && (g_before[i].sa_flags & SA_SIGINFO) == 0 && g_before[i].sa_handler == SIG_IGN) {
            ::sigaction(kSignals[i], &g_before[i], nullptr);
            // Marked as not installed, so `restoreHandlers` passes over this slot.
            g_installed[i] = false;
        }
    }
}

void restoreHandlers() {
    for (std::size_t i = 0; i < kSignalCount; ++i) {
        if (g_installed[i])
            ::sigaction(kSignals[i], &g_before[i], nullptr);
        g_installed[i] = false;
    }
}

constexpr char kSuffixCharacters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

std::uint32_t randomSuffix(std::string& suffix) {
    unsigned char bytes[6];
    if (const std::uint32_t error = randomBytes(bytes, sizeof bytes))
        return error;
    suffix.clear();
    // `sizeof` counts the closing NUL, so the divisor is 62: byte 255 gives 255 % 62 = 7, which is
    // 'H'.
    for (unsigned char b : bytes)
        suffix += kSuffixCharacters[b % (sizeof kSuffixCharacters - 1)];
    return 0;
}

// Syncing the directory makes the rename itself durable. Failures are ignored, as the file already
// stands under its final name.
void syncFolderOf(const std::string& path) {
    const UniqueFile folder(::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.isOpen())
        ::fsync(folder.get());
}

} // namespace

PartFile::~PartFile() {
    discard();
}

std::uint32_t PartFile::create(const std::string& finalName) {
    if (guarded_ || file_.isOpen())
        return EBUSY;
    finalName_ = finalName;
    // Held back while the part file and its name change hands, so that the
    // handler never removes a file that is not ours.
    const StopSignalsHeld blocked;
    installHandlers();
    // Set before anything below can fail, so `discard` restores the handlers even when no part
    // file was made. It also means that a second `create` on this object returns EBUSY, even after
    // a failed one.
    guarded_ = true;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string suffix;
        if (const std::uint32_t error = randomSuffix(suffix))
            return error;
        std::string name = finalName + "." + suffix + ".part";
        // The suffix and dots add 12 bytes, so a final name of 4083 bytes still fits with its NUL
        // and one of 4084 does not.
        if (name.size() >= sizeof g_partPath)
            return ENAMETOOLONG;
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0) {
            std::memcpy(g_partPath, name.c_str(), name.size() + 1);
            g_armed = 1;
            file_.reset(fd);
            path_ = std::move(name);
            return 0;
        }
        // Only a name already taken is worth another suffix; other errors would come back.
        if (errno != EEXIST)
            return static_cast<std::uint32_t>(errno);
    }
    return EEXIST;
}

std::uint32_t PartFile::commit(bool replace) {
    if (!file_.isOpen())
        return EBADF;
    // Data reaches the disk before the rename, so a crash cannot leave the final name on a
    // half-written file.
    if (::fsync(file_.get()) != 0)
        return static_cast<std::uint32_t>(errno);
    if (const std::uint32_t error = file_.close())
        return error;
    {
        const StopSignalsHeld blocked;
        const std::uint32_t error = replace ? (::rename(path_.c_str(), finalName_.c_str()) == 0
                                                   ? 0
                                                   : static_cast<std::uint32_t>(errno))
                                            : renameNoReplace(path_, finalName_);
        if (error != 0)
            return error;
        // Cleared only after a successful rename; on failure the flag stays set and `discard`
        // still removes the part file.
        g_armed = 0;
    }
    syncFolderOf(finalName_);
    return 0;
}

void PartFile::discard() {
    file_.reset();
    if (!guarded_)
        return;
    // A signal arriving from here on waits until the earlier handlers are back, and then goes to
    // them.
    const StopSignalsHeld blocked;
    if (g_armed != 0) {
        ::unlink(g_partPath);
        g_armed = 0;
    }
    restoreHandlers();
    guarded_ = false;
}

} // namespace zv::platform::posix
