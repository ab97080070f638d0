#pragma once
// Ctrl+C, Ctrl+Break and closing the console end the program as they end
// every console program (exit code 0xC000013A), but first remove the files
// the run is writing, which would otherwise stay behind half made.

#include <string_view>

namespace zv::platform::win32 {

// From now on a stop from the console ends the process as above.
void handleConsoleStop();
// From now on a stop from the console removes the file at `path` (too).
void removeOnConsoleStop(std::u16string_view path);
// The file at `path` was moved or deleted: a stop leaves that name alone.
void keepOnConsoleStop(std::u16string_view path);

// While held (by this thread, any number of times), a stop waits and takes
// effect when the last hold ends.
void holdConsoleStop();
void releaseConsoleStop();

} // namespace zv::platform::win32
