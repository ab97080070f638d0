/*
 * Starts or restarts the log from its registry settings. LogInit first tries to open the log file,
 * falling back to the default folder, then opens the lock, and only after both succeed takes over
 * the threshold and writes the first records. Each early return leaves the threshold as it was.
 */
#include "log/CCommonLog.h"

#include "log/LogSettings.h"
#include "platform/File.h"
#include "platform/System.h"
#include "text/WideFormat.h"

namespace zv {

namespace {

constexpr std::u16string_view kMutexErrorFileBase = u"ZvCommonLog_MutexError";
constexpr std::int32_t kMutexErrorMaxSize = 1024;

// Creates the log file when it is missing, as the first record would.
std::uint32_t tryOpen(const std::u16string& path) {
    platform::SharedFile file;
    return file.open(path);
}

} // namespace

CCommonLog::~CCommonLog() = default;

void CCommonLog::LogInit(std::u16string_view logName, std::u16string_view moduleName) {
    moduleName_.assign(moduleName);
    LogSettings settings = ReadSettings(logName, moduleName);
    lock_.close();
    // A log that stays off says why; a restart that fails keeps what was on.
    const auto stayOff = [this](std::u16string reason) {
        if (threshold_ == LOG_LEVEL_OFF)
            offReason_ = std::move(reason);
    };
    if (settings.folder.empty()) {
        stayOff(u"no log folder is set");
        return;
    }

    const std::u16string fileName = std::u16string(logName) + u".log";
    if (const std::uint32_t refused = tryOpen(settings.folder + fileName)) {
        // The text is built before the folder is overwritten, because it names the refused one. If
        // the default folder itself failed, no setting was ignored and the second try repeats the
        // first.
        if (settings.folder != platform::defaultLogFolder())
            settings.ignored.push_back(wformat(u"The log setting \"LogFolder\" is ignored: the log file cannot be "
                                               u"opened in %s, error=0x%08x.",
                                               settings.folder, refused));
        settings.folder = platform::defaultLogFolder();
        if (const std::uint32_t error = tryOpen(settings.folder + fileName)) {
            // The file is blamed when it was refused or its folder exists; otherwise the missing
            // folder is the cause.
            stayOff(platform::isRefusedFile(error) || platform::isExistingFolder(settings.folder)
                        ? RefusalReason(u"the log file", error)
                        : u"the log folder does not exist");
            return;
        }
    }

    platform::NamedLock lock;
    if (const std::uint32_t error = lock.open(LogLockName(settings.folder, logName), settings.folder + std::u16string(logName))) {
        // If an earlier start left the log on, its records now go to ZvCommonLog_MutexError.log in
        // the current directory.
        fileBase_.assign(kMutexErrorFileBase);
        maxSize_ = kMutexErrorMaxSize;
        stayOff(RefusalReason(u"the lock file", error));
        return;
    }
    lock_ = std::move(lock);
    logName_.assign(logName);
    fileBase_ = settings.folder + logName_;
    threshold_ = settings.threshold;
    maxSize_ = settings.maxSize;
    offReason_.clear();

    const std::u16string source = moduleName_ + u"!CCommonLog::LogInit";
    // WriteRecord needs the lock and file base set above and tests no threshold itself. The
    // default threshold of 3 skips this record.
    if (threshold_ <= LOG_LEVEL_VERBOSE)
        WriteRecord(source, LOG_LEVEL_VERBOSE,
                    wformat(u"A logging interface is initialized (Module=\"%s\", Level=%s, size=%ld)", moduleName_,
                            LevelName(threshold_), maxSize_));
    // A setting that was written but not taken would otherwise go unnoticed.
    if (threshold_ <= LOG_LEVEL_WARNING) {
        for (const std::u16string& text : settings.ignored)
            WriteRecord(source, LOG_LEVEL_WARNING, text);
    }
}

} // namespace zv
