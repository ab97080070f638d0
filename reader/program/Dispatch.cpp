/*
 * Picks the command from the arguments, runs it and returns its exit code. Diff and log are
 * recognised first and get the raw arguments; the rest goes through parseReadOptions, whose result
 * selects a case.
 */
#include "reader/program/Dispatch.h"

#include "platform/Console.h"
#include "platform/StandardStreams.h"
#include "reader/commands/DiffCommand.h"
#include "reader/commands/ExtractCommand.h"
#include "reader/commands/ListCommand.h"
#include "reader/commands/LoadCommand.h"
#include "reader/commands/LogCommand.h"
#include "reader/commands/MetricsCommand.h"
#include "reader/commands/ReadOptions.h"
#include "reader/commands/ReportCommand.h"
#include "reader/commands/RowsCommand.h"
#include "reader/commands/VersionCommand.h"
#include "reader/commands/VersionKeyCommand.h"
#include "reader/common/ExitCodes.h"
#include "reader/common/Say.h"
#include "text/Utf.h"

namespace zv::reader {

int runReader(const std::vector<std::string>& arguments, const ReaderOutside& outside) {
    if (isDiffCommand(arguments))
        return runDiff(arguments, outside);
    if (isLogCommand(arguments))
        return runLog(arguments);
    ReadOptions options;
    const std::string problem = parseReadOptions(arguments, options);
    // A problem text that is not empty stops here: no command runs on options that failed to
    // parse.
    if (!problem.empty()) {
        say(problem);
        platform::writeConsole(fromUtf8(std::string(kReaderUsage)));
        return kReadUsage;
    }
    switch (options.command) {
    case Command::Help:
        // Usage that was asked for is the command's output and a success, whereas after a parse
        // problem the same text goes to the console with kReadUsage.
        platform::writeStandardOutput(kReaderUsage);
        return kReadOk;
    case Command::Version:
        return runVersion();
    case Command::List:
        return runList(options, outside);
    case Command::Extract:
        return runExtract(options, outside);
    case Command::Rows:
        return runRows(options, outside);
    case Command::Load:
        return runLoad(options, outside);
    case Command::Report:
        return runReport(options);
    case Command::Metrics:
        return runMetrics(options);
    case Command::VersionKey:
        return runVersionKey(options);
    }
    // Reached only when the command has a value that no case names.
    return kReadUsage;
}

} // namespace zv::reader
