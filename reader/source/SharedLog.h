#pragma once
// The diagnostic log that several processes append to: its previous
// generation (".lo_") first, then the log itself; followed, the lines
// appended as they come, across rotations. No lock is needed to read it:
// every record is appended in one write, a rotation renames the full file
// away and starts a new one, and a line is handed on only with its end.

#include <cstdint>
#include <string>
#include <string_view>

#include "reader/source/LogLines.h"

namespace zv::reader {

struct SharedLogFiles {
    std::u16string current;
    std::u16string previous; // empty: none
};

// A log file "F.log" and its previous generation "F.lo_"; any other name
// has none.
SharedLogFiles sharedLogFiles(std::u16string_view file);

// What is printed is handed on as it comes; nothing more for now is said
// before every wait, so that what is held can go out. False stops.
class SharedLogSink : public LogLineSink {
public:
    virtual bool idle() = 0;

protected:
    ~SharedLogSink() = default;
};

struct SharedLogEnd {
    enum Kind { Done, CannotOpen, CannotRead, SinkStopped } kind = Done;
    std::u16string file; // the file that failed
    std::uint32_t error = 0;
};

// Without follow, reads what is there; with it, goes on until a stop
// signal (interrupt, termination, hang-up), which ends it as done.
SharedLogEnd readSharedLog(const SharedLogFiles& files, bool follow, SharedLogSink& sink);

} // namespace zv::reader
