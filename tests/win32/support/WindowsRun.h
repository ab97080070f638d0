#pragma once
// Runs of the real ZvTarnwick.exe in the tests under Wine: paths of the
// build tree as Windows sees them, and a run with a temporary folder of its
// own, so that runs in the same second never share a document name.

#include <string>
#include <vector>

#include "support/RunProcess.h"
#include "support/TempFolder.h"

namespace zv::test {

// A path of the Linux file system as Wine shows it: drive Z: is the root.
std::string windowsPath(const std::string& unixPath);

// The program in the build tree, as a Windows path.
std::string windowsProgram();

class WindowsRun {
public:
    WindowsRun();

    // Runs the program (or `program`) with these arguments (argv[1] on).
    ProcessResult run(const std::vector<std::string>& arguments) const;
    ProcessResult runProgram(const std::string& program, const std::vector<std::string>& arguments) const;

    const TempFolder& folder() const { return folder_; }
    // The program's temporary folder; it ends in a separator.
    std::string tempPath() const { return folder_.file("tmp") + "\\"; }
    // The names of the files in the temporary folder.
    std::vector<std::string> tempFiles() const;

    RunOptions options;

private:
    TempFolder folder_;
};

} // namespace zv::test
