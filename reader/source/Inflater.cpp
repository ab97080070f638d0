/*
 * Loads zlib and inflates a list of pieces as one zlib stream, handing the output on in chunks of
 * at most 64 KiB. load must have succeeded first, since inflate refuses to run without the
 * library. The size is checked both ways: too much output stops the run early, and too little is
 * found at the end.
 */
#include "reader/source/Inflater.h"
#include "reader/common/Say.h"

#include <memory>

namespace zv::reader {

namespace {

constexpr std::size_t kChunk = 1 << 16;

} // namespace

std::uint32_t Inflater::load(std::u16string_view library, std::string& what) {
    if (library_.isLoaded())
        return 0;
    if (const std::uint32_t error = library_.load(library)) {
        what = "load zlib";
        return error;
    }
    const auto find = [&](const char* name, auto& function) {
        const std::uint32_t error = library_.find(name, function);
        if (error != 0)
            what = std::string("find ") + name;
        return error;
    };
    std::uint32_t error = find("inflateInit_", zlib_.inflateInit_);
    if (error == 0)
        error = find("inflate", zlib_.inflate);
    if (error == 0)
        error = find("inflateEnd", zlib_.inflateEnd);
    // Unloaded when a function is missing, so that a later call does not take the early return
    // above with a half-filled table.
    if (error != 0)
        library_.free();
    return error;
}

std::string Inflater::inflate(const std::vector<std::string>& pieces, std::uint64_t expectedSize,
                              const Output& output, bool& stopped) {
    stopped = false;
    if (!library_.isLoaded())
        return "zlib not loaded";
    ZStream stream{};
    if (zlib_.inflateInit_(&stream, kZlibVersion, static_cast<int>(sizeof stream)) != kZOk)
        return "zlib cannot start inflating";
    // Ends the zlib stream on every way out below, the failing ones included.
    struct Ender {
        int (*end)(ZStream*);
        ZStream* stream;
        ~Ender() { end(stream); }
    } ender{zlib_.inflateEnd, &stream};
    const auto run = zlib_.inflate;

    const std::unique_ptr<unsigned char[]> chunk(new unsigned char[kChunk]);
    std::uint64_t produced = 0;
    bool ended = false;
    for (std::size_t p = 0; p < pieces.size(); ++p) {
        const std::string& piece = pieces[p];
        // Empty pieces after the end are let pass; only one with bytes in it is an error.
        if (ended) {
            if (!piece.empty())
                return "compressed data goes on after the end of the zlib stream";
            continue;
        }
        stream.next_in = reinterpret_cast<const unsigned char*>(piece.data());
        stream.avail_in = static_cast<unsigned int>(piece.size());
        // A full chunk (avail_out 0) may leave output waiting inside zlib although the input is
        // used up, so the loop goes round once more before the next piece.
        while (!ended && (stream.avail_in > 0 || stream.avail_out == 0)) {
            stream.next_out = chunk.get();
            stream.avail_out = static_cast<unsigned int>(kChunk);
            const int result = run(&stream, kZNoFlush);
            if (result != kZOk && result != kZStreamEnd && result != kZBufError)
                return "compressed data corrupt (zlib " + std::to_string(result) + ")";
            const std::size_t n = kChunk - stream.avail_out;
            produced += n;
            // Checked before the chunk is handed on, so `output` never receives a byte beyond
            // expectedSize.
            if (produced > expectedSize)
                return "compressed data inflates to more than " + counted(expectedSize, "byte", "bytes");
            if (n > 0 && !output(std::string_view(reinterpret_cast<const char*>(chunk.get()), n))) {
                stopped = true;
                return "output failed";
            }
            ended = result == kZStreamEnd;
            // zlib could make no progress. With the input used up that only means it needs the
            // next piece; with input left, an empty chunk did not help, and trying again would
            // loop forever.
            if (result == kZBufError) {
                if (stream.avail_in > 0)
                    return "compressed data corrupt (zlib " + std::to_string(result) + ")";
                break;
            }
        }
        if (ended && stream.avail_in > 0)
            return "compressed data goes on after the end of the zlib stream";
    }
    // An empty list of pieces ends here too.
    if (!ended)
        return "compressed data ends before the zlib stream does";
    if (produced != expectedSize)
        return "compressed data inflates to " + counted(produced, "byte", "bytes") + ", not " +
               std::to_string(expectedSize);
    return {};
}

} // namespace zv::reader
