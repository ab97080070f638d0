#include "support/ProgramRun.h"

#include <filesystem>

namespace zv::test {

std::string programPath() {
    return ZV_PROGRAM_PATH;
}

ProgramSandbox::ProgramSandbox() {
    std::filesystem::create_directories(folder_.file("var-log/wbem"));
    std::filesystem::create_directories(tempPath());
    options.bindMounts.push_back({folder_.file("var-log"), "/var/log"});
    options.environment.emplace_back("TMPDIR", tempPath());
    options.workingDirectory = folder_.path();
}

ProcessResult ProgramSandbox::run(const std::vector<std::string>& arguments) const {
    std::vector<std::string> argv{programPath()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return runProcess(argv, options);
}

} // namespace zv::test
