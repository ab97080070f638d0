/*
 * Starts the built program with TMP and TEMP pointing at a folder made for this one object. The
 * constructor fills in the options, every run passes them on to runProcess, and tempFiles shows
 * what the runs left behind.
 */
#include "support/WindowsRun.h"

#include <algorithm>
#include <filesystem>

namespace zv::test {

// "/tmp/a" becomes "Z:\tmp\a", while a relative "a/b" only has its slashes turned.
std::string windowsPath(const std::string& unixPath) {
    std::string path = unixPath;
    std::replace(path.begin(), path.end(), '/', '\\');
    return unixPath.empty() || unixPath[0] != '/' ? path : "Z:" + path;
}

std::string windowsProgram() {
    return windowsPath(ZV_PROGRAM_PATH);
}

WindowsRun::WindowsRun() {
    std::filesystem::create_directory(folder_.file("tmp"));
    options.environment = {{"TMP", folder_.file("tmp")}, {"TEMP", folder_.file("tmp")}};
}

ProcessResult WindowsRun::run(const std::vector<std::string>& arguments) const {
    return runProgram(windowsProgram(), arguments);
}

ProcessResult WindowsRun::runProgram(const std::string& program, const std::vector<std::string>& arguments) const {
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return runProcess(argv, options);
}

std::vector<std::string> WindowsRun::tempFiles() const {
    std::vector<std::string> names;
    std::error_code ec;
    // With the error code passed in, a folder that can't be opened gives an empty list instead of
    // an exception.
    for (const auto& entry : std::filesystem::directory_iterator(folder_.file("tmp"), ec))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace zv::test
