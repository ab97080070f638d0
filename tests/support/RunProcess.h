#pragma once
// Runs a program as a user would and collects what it printed and its exit
// code. Optionally in a private mount namespace (needs root), so that the
// machine's own folders can be replaced by test folders for that process
// alone.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zv::test {

struct BindMount {
    std::string source; // an existing folder (or file) of the test
    std::string target; // the machine folder (or file) it hides, for the child only
};

// A fresh tmpfs for the child only, mounted after the bind mounts.
struct TmpfsMount {
    std::string target;          // an existing folder
    std::size_t sizeKiB = 1024;  // its capacity
    bool readOnly = false;
    std::size_t fillBytes = 0;   // written into target/.fill before the program runs
};

struct RunOptions {
    std::vector<BindMount> bindMounts;
    std::vector<TmpfsMount> tmpfsMounts;
    std::vector<std::pair<std::string, std::string>> environment; // added or replaced
    std::string workingDirectory;                                  // empty: inherited
    std::string standardInput;                                     // a file; empty: /dev/null
    std::function<void(int pid)> started;                          // told the child's pid at once
    std::vector<int> closedDescriptors; // of 0, 1 and 2: closed when the program starts
};

struct ProcessResult {
    int exitCode = -1; // the exit status, or -1 when killed by a signal
    int signal = 0;
    int pid = 0;
    std::string out;
    std::string err;
};

class TempFolder;

// A program started and not yet waited for.
class RunningProcess {
public:
    RunningProcess();
    ~RunningProcess(); // waits for it
    RunningProcess(RunningProcess&&) noexcept;
    RunningProcess(const RunningProcess&) = delete;
    RunningProcess& operator=(const RunningProcess&) = delete;

    int pid() const { return pid_; }
    // What it has written to the standard error stream so far.
    std::string errorSoFar() const;
    // And to its standard output.
    std::string outputSoFar() const;
    // Waits for its end.
    ProcessResult finish();

private:
    friend RunningProcess startProcess(const std::vector<std::string>&, const RunOptions&);
    int pid_ = -1;
    std::unique_ptr<TempFolder> capture_;
};

// argv[0] is the program's path.
ProcessResult runProcess(const std::vector<std::string>& argv, const RunOptions& options = {});
RunningProcess startProcess(const std::vector<std::string>& argv, const RunOptions& options = {});

} // namespace zv::test
