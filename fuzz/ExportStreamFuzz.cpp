// An export stream comes from whatever a collector received: any bytes,
// cut into pieces anywhere, must parse or be refused, and whatever records
// they hold must be gathered, checked and inflated without a crash.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "reader/source/Deliveries.h"
#include "reader/source/DeliveryRecord.h"
#include "reader/source/ExportStream.h"
#include "reader/source/Inflater.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zv::reader;
    static Inflater inflater;
    static const bool loaded = [] {
        std::string what;
        return inflater.load(zv::platform::zlibLibraryName(), what) == 0;
    }();
    if (size == 0)
        return 0;
    // The first byte chooses the size of the pieces the stream arrives in.
    const std::size_t piece = 1 + data[0] % 64;
    const std::string_view stream(reinterpret_cast<const char*>(data) + 1, size - 1);

    Deliveries deliveries([](DeliverySummary& d, const std::vector<std::string>& pieces) {
        bool stopped = false;
        const std::string problem =
            loaded ? inflater.inflate(pieces, static_cast<std::uint64_t>(d.figures.uncompressedSize),
                                      [](std::string_view) { return true; }, stopped)
                   : std::string("no zlib");
        d.verdict = problem.empty() ? std::string(kComplete) : problem;
    });
    ExportStreamParser parser([&](const SourceEntry& entry) {
        if (isDeliveryEntry(entry))
            deliveries.add(readRecord(entry));
    });
    for (std::size_t at = 0; at < stream.size(); at += piece)
        if (!parser.feed(stream.substr(at, piece)))
            break;
    parser.finish();
    deliveries.finish();
    return 0;
}
