#include "log/CCommonLog.h"

#include "log/LogSettings.h"
#include "platform/File.h"
#include "platform/System.h"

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
    if (tryOpen(settings.folder + fileName) != 0) {
        settings.folder = platform::defaultLogFolder();
        if (const std::uint32_t error = tryOpen(settings.folder + fileName)) {
            stayOff(platform::isRefusedFile(error) || platform::isExistingFolder(settings.folder)
                        ? RefusalReason(u"the log file", error)
                        : u"the log folder does not exist");
            return;
        }
    }

    platform::NamedLock lock;
    if (const std::uint32_t error = lock.open(LogLockName(settings.folder, logName), settings.folder + std::u16string(logName))) {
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

    if (threshold_ <= LOG_LEVEL_VERBOSE)
        WriteRecord(moduleName_ + u"!CCommonLog::LogInit", LOG_LEVEL_VERBOSE,
                    wformat(u"A logging interface is initialized (Module=\"%s\", Level=%s, size=%ld)", moduleName_,
                            LevelName(threshold_), maxSize_));
}

} // namespace zv
