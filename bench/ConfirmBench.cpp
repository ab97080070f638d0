// The delivery of the default run's document to the journal with and
// without reading its records back, side by side in each iteration: the
// read-back must not cost the delivery more than a third of its time.
// Needs a journal: run it through scripts/with-test-journal.sh
// (scripts/bench-confirm.sh does).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "capture/Tarnwick.h"
#include "delivery/LogAsEvent.h"
#include "platform/EventLog.h"
#include "platform/StopSignals.h"
#include "settings/DumpConfig.h"
#include "support/ScratchPath.h"
#include "text/Utf.h"
#include "wbem/Service.h"

namespace {

using namespace zv;

[[noreturn]] void giveUp(const char* what, const DumpConfig& settings) {
    std::fprintf(stderr, "%s: %s\n", what, toUtf8(settings.ErrorText).c_str());
    // Not abort: exit removes the captured document.
    std::exit(EXIT_FAILURE);
}

// The document of a run with the default class list, captured once, in a
// folder of its own: the capture makes its document anew.
class CapturedRun {
public:
    CapturedRun() : folder_(test::ScratchPath::Kind::Folder, "zv-confirm-bench-") {
        s_.TempFileName = fromUtf8(folder_.path() + "/document.xml");
        s_.OutputFileName = u"ZvTarnwick-20261224-000000.xml";
        s_.ConfigFileName = fromUtf8(ZV_SOURCE_DIR "/data/ZvTarnwick.cfg");
        s_.Date = u"12-24-26";
        s_.Time = u"00:00:00";
        if (!folder_.made()) {
            failed_ = "scratch folder";
            return;
        }
        if (!s_.GetList()) {
            failed_ = "class list";
            return;
        }
        // The embedded service, registered as the program registers it.
        wbem::registerService(wbem::live::LiveSources{});
        Tarnwick capture(platform::ComCalls{});
        if (capture.capture(s_) != 1)
            failed_ = "capture";
    }

    // Null when the document is there.
    const char* failed() const { return failed_; }
    const DumpConfig& settings() const { return s_; }

private:
    test::ScratchPath folder_;
    DumpConfig s_;
    const char* failed_ = nullptr;
};

// Made by the first benchmark that delivers it; the folder is removed by
// its own destructor when the program ends.
const DumpConfig& capturedRun() {
    // The capture's stop handler ends the process and passes no signal on:
    // installed first, it runs after the one that removes the folder.
    platform::handleStopSignals();
    static const CapturedRun run;
    if (run.failed() != nullptr)
        giveUp(run.failed(), run.settings());
    return run.settings();
}

// What the last delivery found: the document's size and its records.
std::int32_t g_documentBytes = 0;
std::uint32_t g_records = 0;
// The insertion string that holds a record's number.
constexpr std::size_t kRecordNumberString = 7;

double sendOnly() {
    DumpConfig settings = capturedRun();
    settings.RunId = DumpConfig::NewRunId();
    const auto start = std::chrono::steady_clock::now();
    platform::EventSource source{platform::EventLogSystem{}};
    if (!LogAsEvent::sendRecords(settings, ZlibSource{}, source, g_records))
        giveUp("delivery", settings);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Untimed: the journal takes these records in before the next delivery
    // starts, as it has between two runs, so that the next read-back does
    // not wait for this delivery's records too.
    std::uint32_t found = 0;
    std::u16string unreadable;
    source.confirm(kRecordNumberString, g_records, found, unreadable);
    source.deregister();
    g_documentBytes = settings.UncompressedSize;
    return seconds;
}

double sendAndConfirm() {
    DumpConfig settings = capturedRun();
    settings.RunId = DumpConfig::NewRunId();
    const auto start = std::chrono::steady_clock::now();
    if (!LogAsEvent::LogEvent(settings, DeliveryOutside{}))
        giveUp("delivery", settings);
    if (!settings.UnconfirmedReason.empty()) {
        std::fprintf(stderr, "not confirmed: %s\n", toUtf8(settings.UnconfirmedReason).c_str());
        std::exit(EXIT_FAILURE);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_DeliveryWithoutReadBack(benchmark::State& state) {
    capturedRun();
    for (auto _ : state)
        state.SetIterationTime(sendOnly());
}
BENCHMARK(BM_DeliveryWithoutReadBack)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_DeliveryWithReadBack(benchmark::State& state) {
    capturedRun();
    for (auto _ : state)
        state.SetIterationTime(sendAndConfirm());
}
BENCHMARK(BM_DeliveryWithReadBack)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

// Both on the same document, one after the other in each iteration.
void BM_ReadBackOverDelivery(benchmark::State& state) {
    capturedRun();
    double without = 0;
    double with = 0;
    for (auto _ : state) {
        const double a = sendOnly();
        const double b = sendAndConfirm();
        without += a;
        with += b;
        state.SetIterationTime(b);
    }
    state.counters["document_bytes"] = static_cast<double>(g_documentBytes);
    state.counters["records"] = static_cast<double>(g_records);
    state.counters["ratio"] = with / without;
}
BENCHMARK(BM_ReadBackOverDelivery)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace
