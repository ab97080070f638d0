// A console program is asked to stop by control events, not signals: they
// end it with 0xC000013A as they end every console program, after removing
// the run's file.

#include "platform/StopSignals.h"

#include <string>

#include "platform/win32/ConsoleStop.h"

namespace zv::platform {

namespace {

// The one file of the run that a stop removes; changed only while the stops
// are held.
std::u16string& runFile() {
    static std::u16string path;
    return path;
}

} // namespace

StopSignalsHeld::StopSignalsHeld() {
    win32::holdConsoleStop();
}

StopSignalsHeld::~StopSignalsHeld() {
    win32::releaseConsoleStop();
}

void handleStopSignals() {
    win32::handleConsoleStop();
}

void removeOnStopSignal(std::u16string_view path) {
    const StopSignalsHeld held;
    std::u16string& armed = runFile();
    if (!armed.empty())
        win32::keepOnConsoleStop(armed);
    armed.assign(path);
    win32::removeOnConsoleStop(path);
}

void keepOnStopSignal() {
    const StopSignalsHeld held;
    std::u16string& armed = runFile();
    if (armed.empty())
        return;
    win32::keepOnConsoleStop(armed);
    armed.clear();
}

} // namespace zv::platform
