// Captures a generated class (keys, texts, 64-bit numbers, system
// properties) and one shaped like the live classes (texts to escape,
// non-ASCII letters, arrays, a reference) into a document, the whole run as
// the program does it, and sets the time against writing the same number of
// bytes with a plain buffered write: plain_write_ratio is the median of the
// runs' own ratios, each capture timed beside its plain write, so that one
// slow moment of the machine does not decide the figure. Peak memory must
// not grow with the number of instances: run one size per process
// (scripts/bench-capture.sh) and compare peak_rss_kb.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <time.h>
#include <vector>

#include "capture/Tarnwick.h"
#include "PeakMemory.h"
#include "platform/StopSignals.h"
#include "settings/DumpConfig.h"
#include "support/FixtureClasses.h"
#include "support/ScopedService.h"
#include "support/ScratchPath.h"
#include "text/Utf.h"

namespace {

using namespace zv;

using bench::peakRssKb;

// Seconds to write `bytes` bytes through a 64 KiB stdio buffer and close.
double plainWriteSeconds(const std::string& path, std::uintmax_t bytes) {
    std::vector<char> chunk(4096, 'x');
    const auto start = std::chrono::steady_clock::now();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return 0;
    std::setvbuf(file, nullptr, _IOFBF, 1 << 16);
    for (std::uintmax_t left = bytes; left > 0;) {
        const std::size_t piece = left < chunk.size() ? static_cast<std::size_t>(left) : chunk.size();
        std::fwrite(chunk.data(), 1, piece, file);
        left -= piece;
    }
    std::fclose(file);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void captureInstances(benchmark::State& state, std::u16string_view className) {
    const auto count = static_cast<std::size_t>(state.range(0));
    wbem::Repository repository;
    if (!fixtures::addFixtureClasses(repository, count, nullptr, count)) {
        state.SkipWithError("fixture classes refused");
        return;
    }
    test::ScopedService service(repository);
    // The capture's stop handler ends the process and passes no signal on:
    // installed first, it runs after the one that removes the folder.
    platform::handleStopSignals();
    const test::ScratchPath folder(test::ScratchPath::Kind::Folder, "zv-capture-bench-");
    if (!folder.made()) {
        state.SkipWithError("no scratch folder");
        return;
    }
    const std::string document = folder.path() + "/document.xml";
    const std::string plain = folder.path() + "/plain.bin";

    std::uintmax_t bytes = 0;
    double captureSeconds = 0;
    double plainSeconds = 0;
    double threadSeconds = 0;
    std::vector<double> ratios;
    for (auto _ : state) {
        DumpConfig settings;
        settings.TempFileName = fromUtf8(document);
        settings.OutputFileName = u"ZvTarnwick-20260102-030405.xml";
        settings.ClassList = {std::u16string(className)};
        timespec cpuStart{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpuStart);
        const auto start = std::chrono::steady_clock::now();
        Tarnwick capture(service.calls());
        if (capture.capture(settings) != 1 || settings.InstanceCount != static_cast<std::int32_t>(count)) {
            state.SkipWithError("capture failed");
            break;
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        captureSeconds += seconds;
        timespec cpuEnd{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpuEnd);
        threadSeconds += static_cast<double>(cpuEnd.tv_sec - cpuStart.tv_sec) +
                         static_cast<double>(cpuEnd.tv_nsec - cpuStart.tv_nsec) / 1e9;
        state.PauseTiming();
        bytes = std::filesystem::file_size(document);
        const double plainRun = plainWriteSeconds(plain, bytes);
        plainSeconds += plainRun;
        ratios.push_back(plainRun > 0 ? seconds / plainRun : 0);
        // The capture makes its document anew and refuses one that is there.
        std::filesystem::remove(document);
        std::filesystem::remove(plain);
        state.ResumeTiming();
    }

    const auto iterations = static_cast<double>(state.iterations());
    state.counters["instances_per_s"] =
        benchmark::Counter(static_cast<double>(count) * iterations / captureSeconds);
    state.counters["document_MB_per_s"] =
        benchmark::Counter(static_cast<double>(bytes) * iterations / captureSeconds / 1e6);
    state.counters["document_MB"] = benchmark::Counter(static_cast<double>(bytes) / 1e6);
    std::sort(ratios.begin(), ratios.end());
    state.counters["plain_write_ratio"] = benchmark::Counter(ratios.empty() ? 0 : ratios[ratios.size() / 2]);
    state.counters["capture_thread_s"] = benchmark::Counter(threadSeconds / iterations);
    state.counters["plain_write_s"] = benchmark::Counter(plainSeconds / iterations);
    state.counters["peak_rss_kb"] = benchmark::Counter(peakRssKb());
}

void CaptureGeneratedInstances(benchmark::State& state) {
    captureInstances(state, fixtures::kGenerated);
}
// Many runs of the short cases, a few of the long ones.
BENCHMARK(CaptureGeneratedInstances)->Arg(10000)->Iterations(15)->Unit(benchmark::kMillisecond);
BENCHMARK(CaptureGeneratedInstances)->Arg(1000000)->Iterations(3)->Unit(benchmark::kMillisecond);

void CaptureLiveShapedInstances(benchmark::State& state) {
    captureInstances(state, fixtures::kLiveShaped);
}
BENCHMARK(CaptureLiveShapedInstances)->Arg(10000)->Iterations(15)->Unit(benchmark::kMillisecond);
BENCHMARK(CaptureLiveShapedInstances)->Arg(300000)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
