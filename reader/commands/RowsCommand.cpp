#include "reader/commands/RowsCommand.h"

#include "document/DocumentParser.h"
#include "platform/System.h"
#include "reader/commands/RowsOutput.h"
#include "reader/common/ExitCodes.h"
#include "reader/common/Say.h"
#include "reader/source/SnapshotFeed.h"

namespace zv::reader {

namespace {

class RowsSink final : public SnapshotSink {
public:
    // Nothing is written of a document that is not whole: it is read
    // through first.
    bool snapshot(values::SnapshotRow& row, const WholeCheck& check, const Producer& produce,
                  const std::string&) override {
        if (check && !check())
            return false;
        rows_.begin({row.host.name, row.host.machineId, row.runId, row.takenAt});
        document::DocumentParser parser([&](const document::ParsedInstance& instance) {
            rows_.instance(instance);
            return true;
        });
        if (!produce(parser)) {
            failed_ = true;
            return false;
        }
        return true;
    }

    int finish() override {
        if (const std::uint32_t error = rows_.flush()) {
            say("cannot write standard output (" + platform::errorText(error) + ")");
            return kReadIncomplete;
        }
        return failed_ ? kReadIncomplete : kReadOk;
    }

private:
    RowsOutput rows_;
    bool failed_ = false;
};

} // namespace

int runRows(const ReadOptions& options, const ReaderOutside& outside) {
    RowsSink sink;
    return readSnapshots(options, outside, sink);
}

} // namespace zv::reader
