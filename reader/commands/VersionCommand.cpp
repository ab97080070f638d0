/*
 * Joins the reader's name and the package version into one line and reports a failed write through
 * the exit code.
 */
#include "reader/commands/VersionCommand.h"

#include <string>

#include "platform/StandardStreams.h"
#include "reader/common/ExitCodes.h"
#include "reader/common/ReaderVersion.h"

namespace zv::reader {

int runVersion() {
    const std::string line = "ZvTarnwickRead " + std::string(kPackageVersion) + "\n";
    return platform::writeStandardOutput(line) == 0 ? kReadOk : kReadIncomplete;
}

} // namespace zv::reader
