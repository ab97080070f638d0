/*
 * Passes each snapshot that readSnapshots delivers to RowsOutput and decides how its ending
 * affects the exit code. Rows are held until the ending is known, so each begin must be followed
 * by its end before the next snapshot.
 */
#include "reader/commands/RowsCommand.h"

#include "document/DocumentParser.h"
#include "platform/System.h"
#include "reader/commands/RowsOutput.h"
#include "reader/common/ExitCodes.h"
#include "reader/common/Say.h"
#include "reader/common/Shown.h"
#include "reader/source/SnapshotFeed.h"
#include "reader/source/SnapshotLimits.h"
#include "text/Utf.h"

namespace zv::reader {

namespace {

class RowsSink final : public SnapshotSink {
public:
    void begin(const values::SnapshotRow& row, const std::string& delivery) override {
        rows_.begin({row.host.name, row.host.machineId, row.runId, row.takenAt, row.utcOffsetMinutes});
        // Kept because end gets only the ending, yet its messages must name the snapshot.
        row_ = row;
        delivery_ = !delivery.empty();
    }
    void instance(const document::ParsedInstance& instance) override { rows_.instance(instance); }
    // A document not whole writes nothing; one that is not a document at
    // all, or is set aside, also fails the run.
    void end(const SnapshotEnding& ending) override {
        // Called for every ending, since it also discards the held rows; only a whole document has
        // them written.
        if (const std::uint32_t error = rows_.end(ending.how == SnapshotEnd::Whole)) {
            say(printable(toUtf8(row_.source)) + ": cannot hold the rows of a snapshot in a scratch file (" +
                platform::errorText(error) + ")");
            failed_ = true;
        }
        if (ending.how == SnapshotEnd::SetAside)
            say(shownSnapshot(row_, delivery_) + ": set aside: " + ending.why);
        // Once set, failed_ stays set: later whole snapshots are still written, but the run ends
        // as incomplete.
        if (ending.how == SnapshotEnd::NotADocument || ending.how == SnapshotEnd::SetAside)
            failed_ = true;
    }

    int finish() override {
        // A failed write to standard output is reported here once, not for each snapshot.
        if (const std::uint32_t error = rows_.writeError()) {
            say("cannot write standard output (" + platform::errorText(error) + ")");
            return kReadIncomplete;
        }
        return failed_ ? kReadIncomplete : kReadOk;
    }

private:
    RowsOutput rows_;
    values::SnapshotRow row_; // of the snapshot being read, for what is said of it
    bool delivery_ = false;
    bool failed_ = false;
};

} // namespace

int runRows(const ReadOptions& options, const ReaderOutside& outside) {
    RowsSink sink;
    return readSnapshots(options, outside, sink);
}

} // namespace zv::reader
