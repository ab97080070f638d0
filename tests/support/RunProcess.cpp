/*
 * Starts a child program with fork and execve, its standard streams redirected to files in a
 * capture folder, and turns its end into a ProcessResult. startProcess prepares all strings in the
 * parent, and the child then redirects, mounts, changes folder and executes. The RunningProcess it
 * returns owns the pid and the capture folder, and finish waits for the pid before reading the
 * files. runProcess is the two in one call.
 */
#include "support/RunProcess.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/Files.h"
#include "support/TempFolder.h"

extern char** environ;

namespace zv::test {

namespace {

// Reports through descriptor 2, which is the captured stderr once the streams are redirected, so a
// set-up failure shows as exit code 126 with the reason in `err`. _exit skips the exit handlers
// and stdio buffers inherited from the parent.
[[noreturn]] void childFails(const char* what) {
    // Only async-signal-safe calls between fork and exec.
    const char prefix[] = "runProcess child: ";
    ssize_t ignored = ::write(STDERR_FILENO, prefix, sizeof prefix - 1);
    ignored = ::write(STDERR_FILENO, what, std::strlen(what));
    ignored = ::write(STDERR_FILENO, "\n", 1);
    (void)ignored;
    ::_exit(126);
}

// Inherited entries whose name is overridden are dropped and the overrides go at the end: with
// LANG=C inherited and {LANG, de} given, only LANG=de remains.
std::vector<std::string> mergedEnvironment(const RunOptions& options) {
    std::vector<std::string> merged;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry(*e);
        const std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const auto& [key, value] : options.environment)
            replaced = replaced || key == name;
        if (!replaced)
            merged.push_back(entry);
    }
    for (const auto& [key, value] : options.environment)
        merged.push_back(key + "=" + value);
    return merged;
}

// The pointers lead into the strings of `texts`, so that vector must outlive them and stay
// unchanged. The closing null is the end mark execve needs.
std::vector<char*> pointersTo(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& t : texts)
        pointers.push_back(t.data());
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

RunningProcess::RunningProcess() = default;

// The source loses its pid, so only one object waits for the child.
RunningProcess::RunningProcess(RunningProcess&& other) noexcept
    : pid_(other.pid_), capture_(std::move(other.capture_)) {
    other.pid_ = -1;
}

RunningProcess::~RunningProcess() {
    if (pid_ > 0)
        finish();
}

std::string RunningProcess::errorSoFar() const {
    return capture_ ? readBytes(capture_->file("stderr")) : std::string();
}

std::string RunningProcess::outputSoFar() const {
    return capture_ ? readBytes(capture_->file("stdout")) : std::string();
}

ProcessResult RunningProcess::finish() {
    ProcessResult result;
    // Never started, moved from or already finished: the default result, with exitCode -1 and pid
    // 0.
    if (pid_ <= 0)
        return result;
    int status = 0;
    // A signal handled in the parent can interrupt the wait, which is then resumed.
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    result.pid = pid_;
    // Once reaped, the pid may be reused by the system; clearing it keeps the destructor from
    // waiting again.
    pid_ = -1;
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
    result.out = readBytes(capture_->file("stdout"));
    result.err = readBytes(capture_->file("stderr"));
    return result;
}

ProcessResult runProcess(const std::vector<std::string>& argv, const RunOptions& options) {
    return startProcess(argv, options).finish();
}

RunningProcess startProcess(const std::vector<std::string>& argv, const RunOptions& options) {
    RunningProcess running;
    running.capture_ = std::make_unique<TempFolder>();
    const TempFolder& capture = *running.capture_;
    const std::string outPath = capture.file("stdout");
    const std::string errPath = capture.file("stderr");

    std::vector<std::string> args = argv;
    std::vector<char*> argPointers = pointersTo(args);
    std::vector<std::string> env = mergedEnvironment(options);
    std::vector<char*> envPointers = pointersTo(env);

    // Built before the fork: the child may only make async-signal-safe calls.
    std::vector<std::string> tmpfsData;
    std::vector<std::string> fillPaths;
    for (const TmpfsMount& m : options.tmpfsMounts) {
        tmpfsData.push_back("size=" + std::to_string(m.sizeKiB) + "k,mode=1777");
        fillPaths.push_back(m.target + "/.fill");
    }
    static const char zeros[4096] = {};

    const pid_t pid = ::fork();
    // A failed fork shows only in finish, as a result with pid 0.
    if (pid < 0)
        return running;
    if (pid == 0) {
        // Opened before any mount, so the paths still lead to the folder the parent reads even if
        // a mount hides it later.
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const int in =
            ::open(options.standardInput.empty() ? "/dev/null" : options.standardInput.c_str(), O_RDONLY | O_CLOEXEC);
        if (out < 0 || err < 0 || in < 0 || ::dup2(in, STDIN_FILENO) < 0 || ::dup2(out, STDOUT_FILENO) < 0 ||
            ::dup2(err, STDERR_FILENO) < 0)
            childFails("cannot redirect the standard streams");
        if (!options.bindMounts.empty() || !options.tmpfsMounts.empty()) {
            if (::unshare(CLONE_NEWNS) != 0)
                childFails("unshare(CLONE_NEWNS) failed; the test needs root");
            // Without this, mounts made below could propagate out of the new namespace to the
            // machine.
            if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
                childFails("cannot make the mounts private");
            for (const BindMount& m : options.bindMounts) {
                if (::mount(m.source.c_str(), m.target.c_str(), nullptr, MS_BIND, nullptr) != 0)
                    childFails(m.target.c_str());
            }
            for (std::size_t i = 0; i < options.tmpfsMounts.size(); ++i) {
                const TmpfsMount& m = options.tmpfsMounts[i];
                if (::mount("tmpfs", m.target.c_str(), "tmpfs", 0, tmpfsData[i].c_str()) != 0)
                    childFails(m.target.c_str());
                if (m.fillBytes > 0) {
                    const int fill = ::open(fillPaths[i].c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                    if (fill < 0)
                        childFails("cannot create the filler file");
                    // 10000 bytes go out as 4096, 4096 and 1808. A failed write ends the loop, so
                    // an amount beyond the capacity leaves the tmpfs full.
                    for (std::size_t left = m.fillBytes; left > 0;) {
                        const std::size_t piece = left < sizeof zeros ? left : sizeof zeros;
                        const ssize_t n = ::write(fill, zeros, piece);
                        if (n <= 0)
                            break;
                        left -= static_cast<std::size_t>(n);
                    }
                    ::close(fill);
                }
                // Comes after the filling, which needs a writable mount.
                if (m.readOnly && ::mount(nullptr, m.target.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
                    childFails("cannot make the tmpfs read-only");
            }
        }
        // After the mounts, so the path resolves to the replaced folders.
        if (!options.workingDirectory.empty() && ::chdir(options.workingDirectory.c_str()) != 0)
            childFails("cannot change to the working directory");
        for (const int fd : options.closedDescriptors)
            ::close(fd);
        ::execve(argPointers[0], argPointers.data(), envPointers.data());
        childFails("execve failed");
    }

    // Runs in the parent, possibly before the child has reached execve; with runProcess it is the
    // chance to act on the pid before the wait blocks.
    if (options.started)
        options.started(static_cast<int>(pid));
    running.pid_ = static_cast<int>(pid);
    return running;
}

} // namespace zv::test
