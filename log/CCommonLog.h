#pragma once
// The diagnostic log: levelled, time-stamped records appended to a file that
// other processes share, rotated to one previous generation when full.

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/NamedLock.h"
#include "platform/System.h"
#include "text/WideFormat.h"

namespace zv {

namespace platform {
class SharedFile;
}

enum LogLevel : std::int32_t {
    LOG_LEVEL_NA = 0,
    LOG_LEVEL_DEBUG = 1,
    LOG_LEVEL_VERBOSE = 2,
    LOG_LEVEL_INFORMATION = 3,
    LOG_LEVEL_WARNING = 4,
    LOG_LEVEL_ERROR = 5,
    LOG_LEVEL_OFF = 6,
};

class CCommonLog {
public:
    static constexpr std::int32_t kDefaultMaxSize = 2097152;

    // Construction values only: the log is off until LogInit succeeds.
    CCommonLog();
    // Constructs and starts the log.
    CCommonLog(std::u16string_view logName, std::u16string_view moduleName);
    ~CCommonLog();
    CCommonLog(const CCommonLog&) = delete;
    CCommonLog& operator=(const CCommonLog&) = delete;

    void LogInit(std::u16string_view logName, std::u16string_view moduleName);

    template <class... Args>
    std::uint32_t LogError(FormatString<std::type_identity_t<Args>...> format, const Args&... args) {
        return Log(LOG_LEVEL_ERROR, format, args...);
    }
    template <class... Args>
    std::uint32_t LogWarning(FormatString<std::type_identity_t<Args>...> format, const Args&... args) {
        return Log(LOG_LEVEL_WARNING, format, args...);
    }
    template <class... Args>
    std::uint32_t LogInformation(FormatString<std::type_identity_t<Args>...> format, const Args&... args) {
        return Log(LOG_LEVEL_INFORMATION, format, args...);
    }
    template <class... Args>
    std::uint32_t LogVerbose(FormatString<std::type_identity_t<Args>...> format, const Args&... args) {
        return Log(LOG_LEVEL_VERBOSE, format, args...);
    }

    void SetOrigin(std::u16string_view name);

    // Why the log is off for this run, in a few words ("the log file is a
    // hard link"); empty while it is on, and before any start-up.
    const std::u16string& OffReason() const { return offReason_; }
    // From now on the console is the user's: says once on it why the log is
    // off, at once when it already is, or later when it goes off.
    void ReportOffReason();

    // Appends one record; 0 or the system error code of the failed file step.
    std::uint32_t WriteRecord(std::u16string_view source, std::int32_t level, std::u16string_view message);

    // Sets what start-up would have found, keeping the lock the log has (if
    // any); for a log that is started by other means than the registry.
    void UseSettings(std::u16string fileBase, std::int32_t threshold, std::int32_t maxSize);
    void UseModuleName(std::u16string_view moduleName) { moduleName_.assign(moduleName); }

    // Where records take their time stamp from; tests fix it.
    using Clock = platform::LocalTime (*)();
    void SetClock(Clock clock) { clock_ = clock; }

    std::int32_t threshold() const { return threshold_; }
    std::int32_t maxSize() const { return maxSize_; }
    const std::u16string& fileBase() const { return fileBase_; }
    const std::u16string& origin() const { return origin_; }
    bool holdsLock() const { return lock_.isOpen(); }

    static std::u16string_view LevelName(std::int32_t level);

private:
    template <class... Args>
    std::uint32_t Log(std::int32_t level, FormatString<std::type_identity_t<Args>...> format, const Args&... args) {
        if (threshold_ > level)
            return 0;
        std::u16string message;
        wformatAppend<Args...>(message, format, args...);
        return WriteLeveled(level, message);
    }

    std::uint32_t WriteLeveled(std::int32_t level, std::u16string_view message);
    // 0, or the status of a previous generation that may not be replaced.
    std::uint32_t RotateIfFull(platform::SharedFile& file, std::int64_t size);
    // Opens the log file; one that is refused turns the log off.
    std::uint32_t OpenLogFile(platform::SharedFile& file, const std::u16string& path, std::int64_t* size = nullptr);
    // Nothing more is written this run.
    void TurnOff(std::u16string reason);
    void SayWhyOff() const;

    std::int32_t threshold_ = LOG_LEVEL_OFF;
    std::int32_t maxSize_ = kDefaultMaxSize;
    std::u16string logName_;
    std::u16string fileBase_;
    std::u16string moduleName_;
    std::u16string origin_;
    // Shared with every process that writes the same log file.
    platform::NamedLock lock_;
    Clock clock_ = &platform::localTimeNow;
    std::u16string offReason_;
    bool reportingOff_ = false;
    // Reused for every record; written only while the lock is held.
    std::u16string recordText_;
    std::u16string record_;
};

// Why a file of the log cannot be used, in a few words: `file` names it
// ("the log file") and the status says what is wrong with it.
std::u16string RefusalReason(std::u16string_view file, std::uint32_t status);

// The program's one log object, started before the entry runs.
extern CCommonLog g_Log;

} // namespace zv
