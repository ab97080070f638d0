/*
 * Checks each delivery as DeliveryReader hands it over, then prints the selected ones together.
 * ListSink keeps nothing of a document: end() works from the summaries alone, as text or as JSON
 * lines, and its code tells whether any of them was incomplete.
 */
#include "reader/commands/ListCommand.h"

#include "platform/Console.h"
#include "platform/StandardStreams.h"
#include "reader/common/ExitCodes.h"
#include "reader/common/Say.h"
#include "reader/source/DeliveryReader.h"
#include "reader/source/DeliveryText.h"
#include "reader/source/Selection.h"

namespace zv::reader {

namespace {

class ListSink final : public DeliverySink {
public:
    explicit ListSink(const ReadOptions& options) : o_(options) {}

    // Inflated to be checked, and thrown away.
    void delivery(DeliverySummary&, DeliveryDocument& document) override {
        document.inflate([](std::string_view) { return true; });
    }

    int end(std::vector<DeliverySummary>& chosen) override {
        if (o_.latest)
            chosen = latestOfEachHost(std::move(chosen));
        if (chosen.empty()) {
            platform::writeConsole(u"No deliveries selected.\n");
            return kReadOk;
        }
        std::vector<std::string> ids;
        for (const DeliverySummary& d : chosen)
            ids.push_back(d.sender.machineId);
        // One digit count for all lines, so it needs every selected id before the first line is
        // made.
        const std::size_t digits = machineIdDigits(std::move(ids));
        int code = kReadOk;
        std::string out;
        for (const DeliverySummary& d : chosen) {
            // Incomplete deliveries are listed too; they only change the exit code.
            out += (o_.json ? jsonLine(d) : listLine(d, digits)) + "\n";
            if (!d.complete())
                code = kReadIncomplete;
        }
        // Written in one piece after the loop; a failure here gives kReadIncomplete even when
        // every delivery was complete.
        if (const std::uint32_t error = platform::writeStandardOutput(out)) {
            say("cannot write standard output (" + errorText(error) + ")");
            code = kReadIncomplete;
        }
        return code;
    }

private:
    const ReadOptions& o_;
};

} // namespace

int runList(const ReadOptions& options, const ReaderOutside& outside) {
    ListSink sink(options);
    DeliveryReader reader(options, outside, sink);
    return reader.read();
}

} // namespace zv::reader
