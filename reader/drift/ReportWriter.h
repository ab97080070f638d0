#pragma once
// Where a drift report goes: standard output, as JSON lines written as the
// changes come, or as text written pair by pair once each is whole.

#include <string>

#include "reader/drift/ChangeText.h"
#include "reader/drift/Drift.h"
#include "reader/drift/Snapshot.h"

namespace zv::reader::drift {

class ReportWriter {
public:
    explicit ReportWriter(bool json) : json_(json) {}

    // The snapshots are read when changes are written: they stay alive,
    // and may still be filled in, until end().
    void begin(const Snapshot& before, const Snapshot& after);
    void add(const Change& change);
    void end();
    // Everything written; the code, or 17 when standard output failed.
    int finish(int code);

private:
    void write(const std::string& text);
    void flush();

    bool json_;
    const Snapshot* before_ = nullptr;
    const Snapshot* after_ = nullptr;
    TextReport text_;
    std::string pending_;
    std::size_t pairs_ = 0;
    bool failed_ = false;
};

} // namespace zv::reader::drift
