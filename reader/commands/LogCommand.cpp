/*
 * Prints a diagnostic log as UTF-8 lines on standard output, from a file named in the arguments or
 * the one the program's settings lead to. The arguments are parsed first; the chosen name then
 * goes to readSharedLog, which hands the text line by line to a printer. The printer gathers the
 * lines in a buffer and returns false once standard output fails. What is left in the buffer is
 * written after the reading, and only then is the exit code chosen, from how the reading ended and
 * from the printer's error.
 */
#include "reader/commands/LogCommand.h"

#include "log/LogSettings.h"
#include "platform/Console.h"
#include "platform/FollowedFile.h"
#include "platform/StandardStreams.h"
#include "platform/System.h"
#include "reader/commands/ReadOptions.h"
#include "reader/common/ExitCodes.h"
#include "reader/common/Say.h"
#include "reader/common/Shown.h"
#include "reader/source/LogTimes.h"
#include "reader/source/SharedLog.h"
#include "text/Utf.h"

namespace zv::reader {

namespace {

constexpr std::u16string_view kLogName = u"ZvWBEMServer";
constexpr std::u16string_view kModuleName = u"ZvTarnwick.exe";
// Written out at this size, and whenever the log has nothing more for now.
constexpr std::size_t kOutputChunk = 64 * 1024;

// Each line as UTF-8 with its time in ISO 8601; a line of a message that
// spans lines goes with the record it belongs to.
class LogPrinter final : public SharedLogSink {
public:
    explicit LogPrinter(const LogOptions& options) : options_(options) {}

    // Returning true asks for more, also for a line that --since drops; false means a write
    // failed. A line without a stamp goes by the time of the record before it, so a message of
    // several lines is kept or dropped whole.
    bool line(std::u16string_view text, std::uint64_t leftOut) override {
        LogStamp stamp;
        const bool stamped = times_.read(text, stamp);
        if (stamped) {
            recordTime_ = stamp.microseconds;
            haveRecordTime_ = true;
        }
        // A line before any record has no time: it comes only without --since.
        if (options_.since && (!haveRecordTime_ || recordTime_ < *options_.since))
            return true;
        if (stamped) {
            // The first stamp.length characters are the time as it was logged: the ISO form takes
            // their place and the rest is copied.
            out_ += stamp.shown;
            appendUtf8(out_, text.substr(stamp.length));
        } else {
            appendUtf8(out_, text);
        }
        if (leftOut != 0)
            out_ += " [" + std::to_string(leftOut) + " more bytes of the log left out]";
        out_ += '\n';
        return out_.size() < kOutputChunk || writeOut();
    }

    bool idle() override { return writeOut(); }

    bool writeOut() {
        if (out_.empty())
            return true;
        // The buffer is emptied even when the write fails, so a later call with nothing in it
        // returns true and the failure shows in error_ alone.
        error_ = platform::writeStandardOutput(out_);
        out_.clear();
        return error_ == 0;
    }

    std::uint32_t error() const { return error_; }

private:
    const LogOptions& options_;
    LogTimes times_;
    std::int64_t recordTime_ = 0;
    bool haveRecordTime_ = false;
    std::string out_;
    std::uint32_t error_ = 0;
};

} // namespace

bool isLogCommand(const std::vector<std::string>& arguments) {
    return !arguments.empty() && arguments.front() == "log";
}

std::string parseLogOptions(const std::vector<std::string>& arguments, LogOptions& o) {
    o = LogOptions{};
    bool haveFile = false;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        std::string option = arguments[i];
        if (option == "--follow") {
            o.follow = true;
        } else if (option == "--help" || option == "-h") {
            // Help ends the parsing, so what follows it is not checked.
            o.help = true;
            return {};
        } else if (option == "--since" || option.starts_with("--since=")) {
            std::string value;
            if (option == "--since") {
                if (i + 1 == arguments.size())
                    return "--since needs a value";
                value = arguments[++i];
            } else {
                value = option.substr(8);
            }
            std::int64_t usec = 0;
            if (!parseWhen(value, WhenBound::Since, usec))
                return "--since takes YYYY-MM-DD, 'YYYY-MM-DD HH:MM[:SS]', an ISO 8601 time, today, "
                       "yesterday, now, -3h, -1d or @SECONDS";
            o.since = usec;
        } else if (option.starts_with("-") && option != "-") {
            return "unknown argument " + option;
        } else if (haveFile) {
            return "log reads one file";
        } else if (option.empty() || option == "-") {
            return "log reads a file: a name, not standard input";
        } else {
            o.file = option;
            haveFile = true;
        }
    }
    return {};
}

std::u16string programLogFile() {
    const std::u16string fileName = std::u16string(kLogName) + u".log";
    const LogSettings settings = ReadSettings(kLogName, kModuleName);
    // Joined without a separator, so the folder has to end in one.
    const std::u16string configured = settings.folder + fileName;
    // The program falls back to the default folder when the one set fails it.
    platform::FileIdentity identity;
    // Another error than a missing file leaves the configured name, so that opening it reports the
    // real cause.
    if (settings.folder != platform::defaultLogFolder() &&
        platform::isNoSuchFile(platform::identityAt(configured, identity)))
        return platform::defaultLogFolder() + fileName;
    return configured;
}

int runLog(const std::vector<std::string>& arguments) {
    LogOptions options;
    if (const std::string problem = parseLogOptions(arguments, options); !problem.empty()) {
        say(problem);
        platform::writeConsole(fromUtf8(std::string(kReaderUsage)));
        return kReadUsage;
    }
    if (options.help) {
        platform::writeStandardOutput(kReaderUsage);
        return kReadOk;
    }
    const std::u16string file = options.file.empty() ? programLogFile() : fromSystemBytes(options.file);
    LogPrinter printer(options);
    const SharedLogEnd end = readSharedLog(sharedLogFiles(file), options.follow, printer);
    // Done before the kind of end is looked at, so lines read before a failure still come out.
    const bool written = printer.writeOut();
    switch (end.kind) {
    case SharedLogEnd::Done:
        break;
    case SharedLogEnd::CannotOpen:
    case SharedLogEnd::CannotRead:
        say(std::string(end.kind == SharedLogEnd::CannotOpen ? "cannot open the log " : "cannot read the log ") +
            printable(toSystemBytes(end.file)) + " (" + errorText(end.error) + ")");
        return kReadSourceFailed;
    case SharedLogEnd::SinkStopped:
        break;
    }
    // Both are asked: after a failed write inside the reading the buffer is empty, and the last
    // writeOut has nothing to fail on.
    if (!written || printer.error() != 0) {
        say("cannot write standard output (" + errorText(printer.error()) + ")");
        return kReadIncomplete;
    }
    return kReadOk;
}

} // namespace zv::reader
