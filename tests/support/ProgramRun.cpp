/*
 * Runs the program with folders of the sandbox bound over /var/log and /etc/zovrent, so what it
 * reads and writes there stays apart from the machine's own files. The constructor prepares
 * folders and options, and start passes both the arguments and the options on.
 */
#include "support/ProgramRun.h"

#include <filesystem>

namespace zv::test {

namespace {

constexpr const char* kJournalFolder = "/run/systemd/journal";

} // namespace

std::string programPath() {
    return ZV_PROGRAM_PATH;
}

ProgramSandbox::ProgramSandbox() {
    std::filesystem::create_directories(folder_.file("var-log/wbem"));
    std::filesystem::create_directories(tempPath());
    std::filesystem::create_directories(folder_.file("etc-zovrent"));
    // Mount points must exist; they stay empty on the machine.
    std::filesystem::create_directories("/etc/zovrent");
    options.bindMounts.push_back({folder_.file("var-log"), "/var/log"});
    options.bindMounts.push_back({folder_.file("etc-zovrent"), "/etc/zovrent"});
    // The mount covers the machine's journal folder, and is added only if that folder exists to be
    // mounted on.
    if (std::filesystem::exists(kJournalFolder))
        options.tmpfsMounts.push_back({kJournalFolder, 64, true, 0});
    options.environment.emplace_back("TMPDIR", tempPath());
    options.workingDirectory = folder_.path();
}

void ProgramSandbox::useTestJournal() {
    // Call before start or run, which read the options at launch; with no such mount it does
    // nothing.
    std::erase_if(options.tmpfsMounts, [](const TmpfsMount& m) { return m.target == kJournalFolder; });
}

ProcessResult ProgramSandbox::run(const std::vector<std::string>& arguments) const {
    return start(arguments).finish();
}

RunningProcess ProgramSandbox::start(const std::vector<std::string>& arguments) const {
    // The program's own path goes first, as argv[0].
    std::vector<std::string> argv{programPath()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return startProcess(argv, options);
}

} // namespace zv::test
