/*
 * Puts the finished temporary document in its final place, by a move where possible and by a copy
 * across file systems. The settings choose the way: one replaces the target, the other tries
 * numbered names until one is free.
 */
#include "driver/MoveToTarget.h"

#include <cstdint>
#include <string>

#include "document/DocumentName.h"
#include "log/CCommonLog.h"
#include "platform/File.h"
#include "platform/NewFile.h"
#include "settings/DumpConfig.h"

namespace zv {

namespace {

// Enough for every run of one second on one machine; the search ends.
constexpr int kLastSuffix = 1000;

// Called before the copy starts, so the record is there even when the copy fails.
void logCopy(const DumpConfig& settings, const std::u16string& target) {
    // A separate temporary folder (a tmpfs /tmp) is common on Linux; a
    // failed run there would be the default, not the exception.
    std::uint64_t bytes = 0;
    platform::fileSize(settings.TempFileName, bytes);
    g_Log.LogInformation(u"Copying the document to another file system, from=%s, to=%s, size=%I64u bytes.",
                         platform::fileSystemOf(settings.TempFileName), platform::fileSystemOf(target), bytes);
}

bool moveReplacing(const DumpConfig& settings) {
    const std::uint32_t status = platform::moveFileReplace(settings.TempFileName, settings.TargetFileName);
    if (status == 0)
        return true;
    // Only a different file system leads to a copy; any other failure is final.
    if (!platform::isOtherFileSystem(status))
        return false;
    logCopy(settings, settings.TargetFileName);
    return platform::copyFileReplace(settings.TempFileName, settings.TargetFileName) == 0;
}

bool moveToFreeName(DumpConfig& settings) {
    bool copying = false;
    // Each name is built from the unchanged TargetFileName, so suffixes do not pile up. The move
    // or copy itself reports a taken name, which leaves no gap between a check and its use.
    for (int n = 1; n <= kLastSuffix; ++n) {
        const std::u16string name = document::numberedDocumentName(settings.TargetFileName, n);
        std::uint32_t status = copying ? platform::copyFileNoReplace(settings.TempFileName, name)
                                       : platform::moveFileNoReplace(settings.TempFileName, name);
        if (!copying && platform::isOtherFileSystem(status)) {
            // Stays set for the remaining names: if the first is taken, the second is copied to
            // directly, with no further move attempt or log record.
            copying = true;
            logCopy(settings, name);
            status = platform::copyFileNoReplace(settings.TempFileName, name);
        }
        if (status == 0) {
            settings.TargetFileName = name;
            return true;
        }
        if (!platform::alreadyExists(status))
            return false;
    }
    // Every name was taken; TargetFileName is unchanged, so the caller's message names the
    // original target.
    return false;
}

} // namespace

bool moveToTarget(DumpConfig& settings) {
    return settings.DefaultTarget ? moveToFreeName(settings) : moveReplacing(settings);
}

} // namespace zv
