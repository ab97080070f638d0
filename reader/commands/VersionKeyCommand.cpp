/*
 * Converts each version argument from the system's bytes and collects its sort key, one per line
 * in the order given, for a single write.
 */
#include "reader/commands/VersionKeyCommand.h"

#include <string>

#include "platform/StandardStreams.h"
#include "reader/common/ExitCodes.h"
#include "reader/values/VersionKey.h"
#include "text/Utf.h"

namespace zv::reader {

int runVersionKey(const ReadOptions& options) {
    std::string out;
    for (const std::string& version : options.versions)
        out += versionKey(fromSystemBytes(version)) + "\n";
    return platform::writeStandardOutput(out) == 0 ? kReadOk : kReadIncomplete;
}

} // namespace zv::reader
