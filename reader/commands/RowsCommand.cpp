#include "reader/commands/RowsCommand.h"

#include "document/DocumentParser.h"
#include "platform/System.h"
#include "reader/commands/RowsOutput.h"
#include "reader/common/ExitCodes.h"
#include "reader/common/Say.h"
#include "reader/source/SnapshotFeed.h"
#include "text/Utf.h"

namespace zv::reader {

namespace {

class RowsSink final : public SnapshotSink {
public:
    void begin(const values::SnapshotRow& row, const std::string&) override {
        rows_.begin({row.host.name, row.host.machineId, row.runId, row.takenAt});
        source_ = row.source;
    }
    void instance(const document::ParsedInstance& instance) override { rows_.instance(instance); }
    // A document not whole writes nothing; one that is not a document at
    // all also fails the run.
    void end(SnapshotEnd how) override {
        if (const std::uint32_t error = rows_.end(how == SnapshotEnd::Whole)) {
            say(toUtf8(source_) + ": cannot hold the rows of a snapshot in a scratch file (" +
                platform::errorText(error) + ")");
            failed_ = true;
        }
        if (how == SnapshotEnd::NotADocument)
            failed_ = true;
    }

    int finish() override {
        if (const std::uint32_t error = rows_.writeError()) {
            say("cannot write standard output (" + platform::errorText(error) + ")");
            return kReadIncomplete;
        }
        return failed_ ? kReadIncomplete : kReadOk;
    }

private:
    RowsOutput rows_;
    std::u16string source_;
    bool failed_ = false;
};

} // namespace

int runRows(const ReadOptions& options, const ReaderOutside& outside) {
    RowsSink sink;
    return readSnapshots(options, outside, sink);
}

} // namespace zv::reader
