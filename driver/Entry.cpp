/*
 * Carries one run from the command line to a delivered document: settings, class list, capture,
 * then the event log, the target file or both. The steps share one settings object, which takes
 * the options in and brings error texts and file names out. The first step that fails ends the
 * sequence with its own exit code, and the run's objects are then parked instead of destroyed.
 */
#include "driver/Entry.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "capture/Tarnwick.h"
#include "delivery/EventRecord.h"
#include "delivery/LogAsEvent.h"
#include "driver/MoveToTarget.h"
#include "log/CCommonLog.h"
#include "platform/Console.h"
#include "platform/File.h"
#include "platform/StopSignals.h"
#include "settings/DumpConfig.h"
#include "text/WideFormat.h"

namespace zv {

namespace {

// Unscoped over int, so that a code returns as the process status without a cast. The failures are
// numbered in the order of the steps.
enum ExitCode : int {
    kExitSuccess = 0,
    kExitCommandLine = 1,
    kExitClassList = 2,
    kExitCapture = 3,
    kExitEventLog = 4,
    kExitMove = 5,
};

constexpr std::u16string_view kBanner = u"ZvTarnwick.exe - Zv Tarnwick utility\n"
                                        u"Copyright (c) 2026 The ZvTarnwick developers. All rights reserved.\n"
                                        u"\n";

constexpr std::u16string_view kUsage =
    u"Options:\n"
    u"\t/Config:<config file>       (default) 'ZvTarnwick.cfg'\n"
    u"\t/IgnoreNull:Yes|No          (default) ignore null properties\n"
    u"\t/LogMode:file|eventlog|both (default) 'eventlog'\n"
    u"\t/Namespace:<namespace>      (default) 'root\\ZVX'\n"
    u"\t/Output:<output filename>   (default) 'ZvTarnwick-yyyymmdd-hhmmss.xml'\n"
    u"\t    * /Output is effective when selecting 'file' or 'both' for /LogMode.\n";

// A failed run ends the process without tearing its objects down; they stay
// reachable here until the process is gone.
struct AbandonedRun {
    std::unique_ptr<DumpConfig> settings;
    std::unique_ptr<Tarnwick> capture;
};

std::vector<AbandonedRun>& abandonedRuns() {
    // exit() destroys static objects, but not what a static pointer points to. Held by value, the
    // vector would be destroyed there and take the parked runs with it.
    static auto* held = new std::vector<AbandonedRun>();
    return *held;
}

// After a failure that leaves the finished document in the temporary
// folder: where to find it.
void writeKeptDocument(const DumpConfig& settings) {
    platform::writeConsole(wformat(u"\nThe document was kept as %s.", settings.TempFileName));
}

// Takes both objects over, so the caller's pointers are null afterwards; anything still to be
// printed from the settings has to be printed before this call.
int endFailedRun(std::unique_ptr<DumpConfig> settings, std::unique_ptr<Tarnwick> capture, ExitCode code) {
    abandonedRuns().push_back({std::move(settings), std::move(capture)});
    return code;
}

} // namespace

int RunTarnwick(int argc, const char16_t* const* argv, const RunOutside& outside) {
    auto settings = std::make_unique<DumpConfig>();
    auto capture = std::make_unique<Tarnwick>(outside.com);
    platform::handleStopSignals();

    platform::writeConsole(kBanner);
    // Comes after the banner, so that a log that is already off gives its reason below it.
    g_Log.ReportOffReason();

    if (!settings->Config(argc, argv)) {
        platform::writeConsole(wformat(u"%ws\n\n", settings->ErrorText));
        platform::writeConsole(kUsage);
        return endFailedRun(std::move(settings), std::move(capture), kExitCommandLine);
    }

    if (!settings->GetList()) {
        platform::writeConsole(wformat(u"%ws\n", settings->ErrorText));
        return endFailedRun(std::move(settings), std::move(capture), kExitClassList);
    }

    if (!capture->capture(*settings)) {
        platform::writeConsole(wformat(u"%ws\n", settings->ErrorText));
        return endFailedRun(std::move(settings), std::move(capture), kExitCapture);
    }

    // "both" sets the two flags. The event log goes first: if it fails, the move is not tried and
    // the document is still under its temporary name for the user to find. If the move fails
    // instead, the events have already been sent.
    const bool toEventLog = settings->LogMode == u"both" || settings->LogMode == u"eventlog";
    const bool toFile = settings->LogMode == u"both" || settings->LogMode == u"file";

    if (toEventLog) {
        if (!LogAsEvent::LogEvent(*settings, outside.delivery)) {
            platform::writeConsole(wformat(u"%ws\n", settings->ErrorText));
            if (!settings->EventLogLibraryFailure.empty())
                platform::writeConsole(wformat(u"\nThe system journal library could not be loaded: %s.",
                                               settings->EventLogLibraryFailure));
            if (!settings->EventLogNotRunning.empty())
                platform::writeConsole(wformat(u"\n%s", settings->EventLogNotRunning));
            writeKeptDocument(*settings);
            return endFailedRun(std::move(settings), std::move(capture), kExitEventLog);
        }
        g_Log.SetOrigin(u"wmain");
        g_Log.LogInformation(u"Saved to %ws event log.", kEventSourceName);
        platform::writeConsole(wformat(u"Saved to '%ws' event log.", kEventSourceName));
        // Unconfirmed records do not count as a failure: the run says so, goes on to the file step
        // if there is one, and can still end with 0.
        if (!settings->UnconfirmedReason.empty())
            platform::writeConsole(wformat(u"\nEvent records were sent but could not be confirmed: %s.",
                                           settings->UnconfirmedReason));
    }

    if (toFile) {
        // Set before the move, because logCopy writes its record without setting an origin of its
        // own.
        g_Log.SetOrigin(u"wmain");
        if (!moveToTarget(*settings)) {
            const std::u16string message =
                wformat(u"Move file error of output file, file=%s.", settings->TargetFileName);
            // The message is passed as an argument, not as the format, so a percent sign in the
            // file name is not taken for a directive.
            g_Log.LogError(u"%s", message);
            platform::writeConsole(message);
            writeKeptDocument(*settings);
            return endFailedRun(std::move(settings), std::move(capture), kExitMove);
        }
        platform::keepOnStopSignal();
        // TargetFileName is read only after the move, which may have changed it to a numbered
        // name.
        g_Log.LogInformation(u"Saved to file, file=%ws.", settings->TargetFileName);
        platform::writeConsole(wformat(u"Saved to file, file=%ws.", settings->TargetFileName));
    } else {
        // With the event log as the only destination, the temporary document has served its
        // purpose once delivery has succeeded.
        platform::deleteFile(settings->TempFileName);
        platform::keepOnStopSignal();
    }

    // The settings go before the capture. Left to the end of the scope, the two would be destroyed
    // the other way round, the capture first.
    settings.reset();
    capture.reset();
    return kExitSuccess;
}

void wmain(int argc, const char16_t* const* argv, const RunOutside& outside) {
    // exit() does not unwind the caller's stack, so the argument texts behind argv remain valid
    // while static objects are destroyed.
    std::exit(RunTarnwick(argc, argv, outside));
}

} // namespace zv
