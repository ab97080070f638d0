#include "log/CCommonLog.h"

#include "log/LogSettings.h"
#include "platform/File.h"
#include "platform/System.h"

namespace zv {

namespace {

constexpr std::u16string_view kMutexErrorFileBase = u"ZvCommonLog_MutexError";
constexpr std::int32_t kMutexErrorMaxSize = 1024;

// Creates the log file when it is missing, as the first record would.
bool canOpen(const std::u16string& path) {
    platform::SharedFile file;
    return file.open(path) == 0;
}

} // namespace

CCommonLog::~CCommonLog() = default;

void CCommonLog::LogInit(std::u16string_view logName, std::u16string_view moduleName) {
    moduleName_.assign(moduleName);
    LogSettings settings = ReadSettings(logName, moduleName);
    lock_.close();
    if (settings.folder.empty())
        return;

    const std::u16string fileName = std::u16string(logName) + u".log";
    if (!canOpen(settings.folder + fileName)) {
        settings.folder = platform::defaultLogFolder();
        if (!canOpen(settings.folder + fileName))
            return;
    }

    platform::NamedLock lock;
    if (lock.open(LogLockName(settings.folder, logName)) != 0) {
        fileBase_.assign(kMutexErrorFileBase);
        maxSize_ = kMutexErrorMaxSize;
        return;
    }
    lock_ = std::move(lock);
    logName_.assign(logName);
    fileBase_ = settings.folder + logName_;
    threshold_ = settings.threshold;
    maxSize_ = settings.maxSize;

    if (threshold_ <= LOG_LEVEL_VERBOSE)
        WriteRecord(moduleName_ + u"!CCommonLog::LogInit", LOG_LEVEL_VERBOSE,
                    wformat(u"A logging interface is initialized (Module=\"%s\", Level=%s, size=%ld)", moduleName_,
                            LevelName(threshold_), maxSize_));
}

} // namespace zv
