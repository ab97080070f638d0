#include "reader/commands/RowsCommand.h"

#include "document/DocumentParser.h"
#include "platform/System.h"
#include "reader/commands/RowsOutput.h"
#include "reader/common/ExitCodes.h"
#include "reader/common/Say.h"
#include "reader/source/SnapshotFeed.h"
#include "reader/source/SnapshotLimits.h"

namespace zv::reader {

namespace {

class RowsSink final : public SnapshotSink {
public:
    explicit RowsSink(const document::DocumentLimits& limits) : limits_(limits) {}

    // Nothing is written of a document that is not whole: it is read
    // through first.
    bool snapshot(values::SnapshotRow& row, const WholeCheck& check, const Producer& produce,
                  const std::string& delivery) override {
        if (check && !check())
            return false;
        rows_.begin({row.host.name, row.host.machineId, row.runId, row.takenAt});
        document::DocumentParser parser(
            [&](const document::ParsedInstance& instance) {
                rows_.instance(instance);
                return true;
            },
            limits_);
        if (!produce(parser)) {
            if (parser.refusedBy() != document::DocumentLimit::None)
                say(shownSnapshot(row, !delivery.empty()) + ": set aside: " + refusal(parser));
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
    const document::DocumentLimits& limits_;
    RowsOutput rows_;
    bool failed_ = false;
};

} // namespace

int runRows(const ReadOptions& options, const ReaderOutside& outside) {
    RowsSink sink(options.limits);
    return readSnapshots(options, outside, sink);
}

} // namespace zv::reader
