/*
 * Formats records and appends them as UTF-16LE to a shared log file. A message that passes the
 * threshold test in the header goes through WriteLeveled to WriteRecord, which takes the lock,
 * opens the file, rotates it if full, seeks to the end and writes. The file is opened anew for
 * each record. A refused file sets the threshold to LOG_LEVEL_OFF, so later levelled calls return
 * before they format anything.
 */
#include "log/CCommonLog.h"

#include <array>
#include <bit>

#include "platform/Console.h"
#include "platform/File.h"
#include "platform/System.h"

namespace zv {

namespace {

// Indexed by LogLevel, so the order must follow the enum: 4 gives Warning. LOG_LEVEL_OFF is 6,
// past the end, and reads N/A.
constexpr std::array<std::u16string_view, 6> kLevelNames = {u"N/A",         u"Debug",   u"Verbose",
                                                           u"Information", u"Warning", u"Error"};

std::uint32_t writeUtf16Le(platform::SharedFile& file, std::u16string_view text) {
    if constexpr (std::endian::native == std::endian::little) {
        return file.write(text.data(), text.size() * sizeof(char16_t));
    } else {
        // Swaps in a copy, since the view belongs to the caller: 0x0041 becomes 0x4100, which a
        // big-endian machine stores as 41 00.
        std::u16string swapped(text);
        for (char16_t& c : swapped)
            c = static_cast<char16_t>((c >> 8) | (c << 8));
        return file.write(swapped.data(), swapped.size() * sizeof(char16_t));
    }
}

} // namespace

CCommonLog::CCommonLog() = default;

CCommonLog::CCommonLog(std::u16string_view logName, std::u16string_view moduleName) {
    LogInit(logName, moduleName);
}

std::u16string_view CCommonLog::LevelName(std::int32_t level) {
    if (level < 0 || static_cast<std::size_t>(level) >= kLevelNames.size())
        return kLevelNames[0];
    return kLevelNames[static_cast<std::size_t>(level)];
}

void CCommonLog::SetOrigin(std::u16string_view name) {
    origin_.assign(name);
}

// Also clears the reporting flag, so ReportOffReason must be called again after this for a later
// TurnOff to reach the console.
void CCommonLog::UseSettings(std::u16string fileBase, std::int32_t threshold, std::int32_t maxSize) {
    fileBase_ = std::move(fileBase);
    threshold_ = threshold;
    maxSize_ = maxSize;
    offReason_.clear();
    reportingOff_ = false;
}

// Whichever comes second, this call or TurnOff, prints the reason.
void CCommonLog::ReportOffReason() {
    reportingOff_ = true;
    if (!offReason_.empty())
        SayWhyOff();
}

void CCommonLog::TurnOff(std::u16string reason) {
    // The highest record level is 5, so a threshold of 6 makes Log return 0 for every level.
    threshold_ = LOG_LEVEL_OFF;
    offReason_ = std::move(reason);
    if (reportingOff_)
        SayWhyOff();
}

void CCommonLog::SayWhyOff() const {
    platform::writeConsole(wformat(u"Diagnostic log is off for this run: %s.\n", offReason_));
}

std::uint32_t CCommonLog::OpenLogFile(platform::SharedFile& file, const std::u16string& path, std::int64_t* size) {
    const std::uint32_t error = file.open(path, size);
    // Only a refusal ends logging for the run; after another error the next record tries again.
    if (platform::isRefusedFile(error))
        TurnOff(RefusalReason(u"the log file", error));
    return error;
}

std::uint32_t CCommonLog::WriteLeveled(std::int32_t level, std::u16string_view message) {
    std::u16string source;
    source.reserve(moduleName_.size() + 1 + origin_.size());
    source.append(moduleName_).append(u"!").append(origin_);
    return WriteRecord(source, level, message);
}

// The threshold is not tested here, so a direct caller such as LogInit must do it first.
std::uint32_t CCommonLog::WriteRecord(std::u16string_view source, std::int32_t level, std::u16string_view message) {
    // Declared before the file, so the file is closed before the lock goes.
    const platform::NamedLock::Hold hold(lock_);
    const std::u16string path = fileBase_ + u".log";
    platform::SharedFile file;
    // The size as opened holds until the write: other writers wait for the lock.
    std::int64_t size = -1;
    if (const std::uint32_t error = OpenLogFile(file, path, &size))
        return error;

    // A size still at -1 is unknown and skips the rotation.
    if (size >= 0) {
        if (const std::uint32_t error = RotateIfFull(file, size))
            return error;
    }
    // RotateIfFull closes the file and may return 0 without reopening it. After a failed rename
    // the record then goes to the old file, past its limit, rather than being lost.
    if (!file.isOpen()) {
        if (const std::uint32_t error = OpenLogFile(file, path))
            return error;
    }
    if (const std::uint32_t error = file.seekToEnd())
        return error;

    recordText_.clear();
    recordText_.append(source).append(u"| ").append(message);

    const platform::LocalTime t = clock_();
    record_.clear();
    // The month comes before the day, and milliseconds are padded to three digits: 7 is written as
    // 007.
    wformatAppend(record_, u"%02d/%02d/%d %02d:%02d:%02d.%03d [%s] %s\r\n", t.month, t.day, t.year, t.hour,
                  t.minute, t.second, t.milliseconds, LevelName(level), recordText_);
    return writeUtf16Le(file, record_);
}

std::uint32_t CCommonLog::RotateIfFull(platform::SharedFile& file, std::int64_t size) {
    // Tested before the write, so the last record may carry the file past the limit; a file of
    // exactly maxSize_ is rotated.
    if (size < maxSize_)
        return 0;
    // An open handle would follow the renamed file on POSIX systems and can block the rename on
    // Windows.
    file.close();
    const std::u16string current = fileBase_ + u".log";
    const std::u16string previous = fileBase_ + u".lo_";
    // The previous generation is checked as the log file is before it goes.
    if (const std::uint32_t refusal = platform::inspectSharedFile(previous); platform::isRefusedFile(refusal)) {
        TurnOff(RefusalReason(u"the previous log file", refusal));
        return refusal;
    }
    platform::deleteFile(previous);
    if (platform::moveFileNoReplace(current, previous) != 0) {
        platform::writeConsole(u"logging: Failed to replace old log file: " + current + u"\n");
        return 0;
    }
    const std::uint32_t error = OpenLogFile(file, current);
    // Other errors are dropped here because WriteRecord finds the file closed, opens it once more
    // and reports what that gives.
    return platform::isRefusedFile(error) ? error : 0;
}

// The text completes the sentence in SayWhyOff. A status without a case, such as an ordinary
// system error, reads "cannot be opened".
std::u16string RefusalReason(std::u16string_view file, std::uint32_t status) {
    std::u16string_view what = u"cannot be opened";
    switch (status) {
    case platform::kFileIsLink:
        what = u"is a symbolic link";
        break;
    case platform::kFileIsNotRegular:
        what = u"is not a regular file";
        break;
    case platform::kFileHasLinks:
        what = u"is a hard link";
        break;
    case platform::kFileOfOtherOwner:
        what = u"belongs to another user";
        break;
    case platform::kFileOpenToOthers:
        what = u"may be opened by other users";
        break;
    default:
        break;
    }
    return std::u16string(file) + u" " + std::u16string(what);
}

} // namespace zv
