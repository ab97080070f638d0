#pragma once
// The signals that ask a run to stop (interrupt, termination, hang-up): the
// run's own temporary file is removed and the process ends with 128 plus
// the signal number.

#include <string_view>

#include "platform/Handles.h"

namespace zv::platform {

// While one lives, the stop signals wait and arrive when it ends; so that a
// file made and named for removal in between is never left behind.
class StopSignalsHeld {
public:
    StopSignalsHeld();
    ~StopSignalsHeld();
    StopSignalsHeld(const StopSignalsHeld&) = delete;
    StopSignalsHeld& operator=(const StopSignalsHeld&) = delete;

private:
    SavedSignalMask saved_;
};

// From now on a stop signal ends the process with 128 plus its number. A
// signal ignored when the run began stays ignored. A console that went away
// (a closed pipe) never ends the run: its writes just fail.
void handleStopSignals();
// From now on a stop signal also removes the file at `path` (one file only: a
// later call replaces it).
void removeOnStopSignal(std::u16string_view path);
// The file has been moved or deleted: a stop signal removes nothing.
void keepOnStopSignal();

} // namespace zv::platform
