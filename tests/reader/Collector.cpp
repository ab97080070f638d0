/*
 * Produces journal files for the tests by running systemd-journal-remote on export streams.
 * collectStreams forks a sender for each stream; the sender forks the collector, feeds it over a
 * socket pair and passes the outcome on as its exit code. The streams go one after another, and
 * the first failure ends the work with a message. writeJournalFile needs no socket: it gives the
 * program a scratch file to read.
 */
#include "reader/Collector.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/Files.h"
#include "support/RunProcess.h"
#include "support/TempFolder.h"

namespace zv::test {

namespace {

// write may take only part of the bytes or be interrupted by a signal, so it is repeated from
// where it stopped.
bool writeAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// The collector names a connection after its peer; a sender process of
// its own per stream makes one journal file per stream, as hosts get.
int sendOne(const std::string& folder, const std::string& stream) {
    int pair[2];
    // Both ends close on exec, so the collector does not inherit pair[0]; holding it, it would
    // never see the end of the stream. dup2 clears the flag on its copy, but when pair[1] already
    // is 3 fcntl has to.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return 10;
    const std::string output = "--output=" + folder + "/";
    const pid_t collector = ::fork();
    if (collector < 0)
        return 11;
    if (collector == 0) {
        // The connection is handed over as socket activation does: fd 3.
        if (pair[1] == 3 ? ::fcntl(3, F_SETFD, 0) != 0 : ::dup2(pair[1], 3) < 0)
            ::_exit(12);
        const int quiet = ::open("/dev/null", O_WRONLY);
        if (quiet >= 0)
            ::dup2(quiet, STDERR_FILENO);
        char pid[32];
        // LISTEN_PID must name the process that takes the socket. It is set after the fork, and
        // execve keeps the process ID.
        std::snprintf(pid, sizeof pid, "LISTEN_PID=%d", static_cast<int>(::getpid()));
        char fds[] = "LISTEN_FDS=1";
        char* env[] = {pid, fds, nullptr};
        const char* argv[] = {kJournalRemote, "--split-mode=host", output.c_str(), nullptr};
        ::execve(kJournalRemote, const_cast<char**>(argv), env);
        ::_exit(13);
    }
    ::close(pair[1]);
    // pair[0] is closed before the wait: the collector ends only when its input does.
    const bool sent = writeAll(pair[0], stream);
    ::close(pair[0]);
    int status = 0;
    while (::waitpid(collector, &status, 0) < 0 && errno == EINTR) {
    }
    // Checked after waitpid, so that the collector is reaped on this path too.
    if (!sent)
        return 14;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 15;
}

} // namespace

std::string collectStreams(const std::string& folder, const std::vector<std::string>& streams) {
    for (std::size_t i = 0; i < streams.size(); ++i) {
        const pid_t sender = ::fork();
        if (sender < 0)
            return "cannot fork";
        // _exit leaves the test process's exit handlers and buffered output alone, which the child
        // holds as copies.
        if (sender == 0)
            ::_exit(sendOne(folder, streams[i]));
        int status = 0;
        while (::waitpid(sender, &status, 0) < 0 && errno == EINTR) {
        }
        // The message shows the raw wait status: exit code 13 reads as 3328, 13 times 256.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return "journal-remote failed on stream " + std::to_string(i) + " (status " + std::to_string(status) + ")";
    }
    return {};
}

std::string writeJournalFile(const std::string& file, const std::string& stream) {
    // The folder must live until runProcess returns, since the program reads its input from there.
    TempFolder scratch;
    const std::string input = scratch.file("stream");
    writeBytes(input, stream);
    const ProcessResult r = runProcess({kJournalRemote, "--split-mode=none", "--output=" + file, input});
    return r.exitCode == 0 ? std::string() : "journal-remote failed: " + r.err;
}

} // namespace zv::test
