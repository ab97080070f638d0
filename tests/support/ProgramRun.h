#pragma once
// Runs the real ZvTarnwick binary with its machine folders replaced by
// folders of a test: /var/log (with the log's default folder wbem/ inside,
// where the log's lock lives too), the settings folder /etc/zovrent and the
// temporary folder. The machine's own log, settings, locks and journal are
// never touched: the journal is hidden unless a test asks for the private
// test journal.

#include <string>
#include <vector>

#include "support/RunProcess.h"
#include "support/TempFolder.h"

namespace zv::test {

class ProgramSandbox {
public:
    ProgramSandbox();

    // Runs the program with these arguments (argv[1] on).
    ProcessResult run(const std::vector<std::string>& arguments) const;
    // Starts it and returns at once.
    RunningProcess start(const std::vector<std::string>& arguments) const;

    const TempFolder& folder() const { return folder_; }
    // The default log file as the program sees it, from outside.
    std::string logPath() const { return folder_.file("var-log/wbem/ZvWBEMServer.log"); }
    // The program's temporary folder, from outside (and inside).
    std::string tempPath() const { return folder_.file("tmp"); }

    // Lets the program reach the journal that listens; only for the private
    // test journal (ZV_REQUIRE_TEST_JOURNAL first).
    void useTestJournal();

    RunOptions options;

private:
    TempFolder folder_;
};

// The program's path in the build tree.
std::string programPath();

} // namespace zv::test
