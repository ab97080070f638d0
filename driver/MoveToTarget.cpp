#include "driver/MoveToTarget.h"

#include <cstdint>

#include "driver/DumpConfig.h"
#include "log/CCommonLog.h"
#include "platform/File.h"

namespace zv {

bool moveToTarget(const DumpConfig& settings) {
    const std::uint32_t status = platform::moveFileReplace(settings.TempFileName, settings.TargetFileName);
    if (status == 0)
        return true;
    if (!platform::isOtherFileSystem(status))
        return false;
    // A separate temporary folder (a tmpfs /tmp) is common on Linux; a
    // failed run there would be the default, not the exception.
    std::uint64_t bytes = 0;
    platform::fileSize(settings.TempFileName, bytes);
    g_Log.LogInformation(u"Copying the document to another file system, from=%s, to=%s, size=%I64u bytes.",
                         platform::fileSystemOf(settings.TempFileName),
                         platform::fileSystemOf(settings.TargetFileName), bytes);
    return platform::copyFileReplace(settings.TempFileName, settings.TargetFileName) == 0;
}

} // namespace zv
