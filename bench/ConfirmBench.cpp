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
#include <filesystem>
#include <string>
#include <unistd.h>

#include "capture/Tarnwick.h"
#include "delivery/LogAsEvent.h"
#include "platform/EventLog.h"
#include "settings/DumpConfig.h"
#include "text/Utf.h"
#include "wbem/Service.h"

namespace {

using namespace zv;

[[noreturn]] void giveUp(const char* what, const DumpConfig& settings) {
    std::fprintf(stderr, "%s: %s\n", what, toUtf8(settings.ErrorText).c_str());
    std::abort();
}

// The document of a run with the default class list, captured once.
const DumpConfig& capturedRun() {
    static const DumpConfig settings = [] {
        DumpConfig s;
        const auto folder = std::filesystem::temp_directory_path();
        s.TempFileName = fromUtf8((folder / ("zv-confirm-bench-" + std::to_string(::getpid()) + ".xml")).string());
        s.OutputFileName = u"ZvTarnwick-20261224-000000.xml";
        s.ConfigFileName = fromUtf8(ZV_SOURCE_DIR "/data/ZvTarnwick.cfg");
        s.Date = u"12-24-26";
        s.Time = u"00:00:00";
        if (!s.GetList())
            giveUp("class list", s);
        // The embedded service, registered as the program registers it.
        wbem::registerService(wbem::live::LiveSources{});
        Tarnwick capture(platform::ComCalls{});
        if (capture.capture(s) != 1)
            giveUp("capture", s);
        std::atexit([] { std::filesystem::remove(toUtf8(capturedRun().TempFileName)); });
        return s;
    }();
    return settings;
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
        std::abort();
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
