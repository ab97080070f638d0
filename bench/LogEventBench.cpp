// Delivery of a 100 MB document to the journal against zlib's compress2 at
// level 9 alone on the same bytes. Needs a journal: run it through
// scripts/with-test-journal.sh; scripts/bench-delivery.sh runs it on one,
// two, three, four and all processors. For the delivery's peak memory run
// it with --benchmark_filter=BM_LogEvent under /usr/bin/time -v.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <zlib.h>

#include "delivery/LogAsEvent.h"
#include "log/CCommonLog.h"
#include "platform/FileMapping.h"
#include "platform/Threads.h"
#include "settings/DumpConfig.h"
#include "support/ScratchPath.h"
#include "text/Utf.h"

namespace {

// A target, not the exact size: documentPath stops after the instance that reaches these 104857600
// bytes and then adds the closing tags, so the file is slightly larger.
constexpr std::size_t kDocumentSize = 100u * 1024u * 1024u;

[[noreturn]] void giveUp(const std::string& what) {
    std::fprintf(stderr, "%s\n", what.c_str());
    // Not abort: exit removes the document.
    std::exit(EXIT_FAILURE);
}

// Written in pieces, so that making it costs no memory of its own.
class Document {
public:
    Document() : file_(zv::test::ScratchPath::Kind::File, "zv-logevent-bench-", ".xml") {
        std::ofstream out(file_.path(), std::ios::binary | std::ios::trunc);
        std::string chunk = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<CIM CIMVERSION=\"2.0\" "
                            "DTDVERSION=\"2.2\">\r\n<DECLARATION>\r\n<DECLGROUP>\r\n";
        std::size_t written = 0;
        unsigned state = 12345;
        for (std::size_t instance = 0; written + chunk.size() < kDocumentSize; ++instance) {
            chunk += "<VALUE.OBJECT>\r\n<INSTANCE CLASSNAME=\"Zv_Process\">\r\n";
            for (int p = 0; p < 12; ++p) {
                state = state * 1103515245u + 12345u;
                chunk += "<PROPERTY NAME=\"Property" + std::to_string(p) + "\" TYPE=\"uint32\"><VALUE>" +
                         std::to_string(state >> 12) + "</VALUE></PROPERTY>\r\n";
            }
            chunk += "<PROPERTY NAME=\"Name\" TYPE=\"string\"><VALUE>process-" + std::to_string(instance) +
                     "</VALUE></PROPERTY>\r\n</INSTANCE>\r\n</VALUE.OBJECT>\r\n";
            if (chunk.size() > 1 << 20) {
                out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
                written += chunk.size();
                chunk.clear();
            }
        }
        chunk += "</DECLGROUP>\r\n</DECLARATION>\r\n</CIM>\r\n";
        out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        out.close();
        written_ = file_.made() && out;
    }

    bool written() const { return written_; }
    const std::string& path() const { return file_.path(); }

private:
    zv::test::ScratchPath file_;
    bool written_ = false;
};

// Made by the first benchmark that reads it; removed by its own destructor
// when the program ends.
const std::string& documentPath() {
    static const Document document;
    if (!document.written())
        giveUp("cannot write the document " + document.path());
    return document.path();
}

struct Timed {
    double seconds = 0;
    std::size_t compressedSize = 0;
};

Timed compressAlone() {
    zv::platform::FileMapping file;
    if (file.open(zv::fromUtf8(documentPath())) != 0 || file.createMapping() != 0 || file.mapView() != 0)
        giveUp("cannot map the document " + documentPath());
    const auto start = std::chrono::steady_clock::now();
    uLongf length = compressBound(static_cast<uLong>(file.size()));
    std::unique_ptr<Bytef[]> out(new Bytef[length + 1]);
    if (compress2(out.get(), &length, file.data(), static_cast<uLong>(file.size()), 9) != Z_OK)
        giveUp("compress2 failed");
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), length};
}

Timed deliver() {
    zv::DumpConfig settings;
    settings.TempFileName = zv::fromUtf8(documentPath());
    settings.Date = u"03-05-13";
    settings.Time = u"07:04:09";
    const auto start = std::chrono::steady_clock::now();
    if (!zv::LogAsEvent::LogEvent(settings, zv::DeliveryOutside{}))
        giveUp("delivery failed: " + zv::toUtf8(settings.ErrorText));
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
            static_cast<std::size_t>(settings.CompressedSize)};
}

// The most the delivery may take against compress2 on this many processors.
double ratioLimit(std::size_t processors) {
    // Only reported beside the measured ratio; nothing here fails when it is exceeded. With three
    // processors, 10 s of compress2 would allow 4.5 s of delivery.
    switch (processors) {
    case 1:
        return 1.05;
    case 2:
        return 0.6;
    case 3:
        return 0.45;
    default:
        return 0.25;
    }
}

void BM_Compress2Level9(benchmark::State& state) {
    // Makes the document before the loop. With manual time only the seconds given to
    // SetIterationTime count.
    documentPath();
    for (auto _ : state)
        state.SetIterationTime(compressAlone().seconds);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kDocumentSize));
}
BENCHMARK(BM_Compress2Level9)->UseManualTime()->Iterations(2)->Unit(benchmark::kSecond);

void BM_LogEvent(benchmark::State& state) {
    documentPath();
    for (auto _ : state)
        state.SetIterationTime(deliver().seconds);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kDocumentSize));
}
BENCHMARK(BM_LogEvent)->UseManualTime()->Iterations(2)->Unit(benchmark::kSecond);

// Both on the same bytes, one after the other in each iteration.
void BM_LogEventOverCompress2(benchmark::State& state) {
    documentPath();
    double compress = 0;
    double delivery = 0;
    double sizeRatio = 0;
    for (auto _ : state) {
        const Timed c = compressAlone();
        const Timed d = deliver();
        compress += c.seconds;
        delivery += d.seconds;
        sizeRatio = static_cast<double>(d.compressedSize) / static_cast<double>(c.compressedSize);
        state.SetIterationTime(d.seconds);
    }
    const std::size_t processors = zv::platform::usableProcessors();
    state.counters["processors"] = static_cast<double>(processors);
    state.counters["ratio"] = delivery / compress;
    state.counters["ratio_limit"] = ratioLimit(processors);
    // Said, not judged: the smoke step runs it on whatever machine it has.
    state.counters["ratio_limit_met"] = delivery / compress <= ratioLimit(processors) ? 1 : 0;
    state.counters["size_ratio"] = sizeRatio;
}
BENCHMARK(BM_LogEventOverCompress2)->UseManualTime()->Iterations(2)->Unit(benchmark::kSecond);

} // namespace
