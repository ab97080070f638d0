/*
 * Inflates a zlib stream that arrives cut into pieces, through a zlib loaded at run time, so the
 * layout and signatures it needs are declared here. load must have succeeded first; without a
 * library, inflate gives up at once. inflate then feeds the pieces in order through one 64 KiB
 * buffer to the output, and returns an empty string only when the stream ended with the last of
 * the data and gave the expected size.
 */
#include "reader/Inflater.h"

#include <memory>

namespace zv::reader {

namespace {

// zlib's z_stream, whose layout is part of zlib's binary interface; uLong
// is unsigned long on every platform. zlib checks the size it is given.
struct ZStream {
    const unsigned char* nextIn = nullptr;
    unsigned int availIn = 0;
    unsigned long totalIn = 0;
    unsigned char* nextOut = nullptr;
    unsigned int availOut = 0;
    unsigned long totalOut = 0;
    const char* message = nullptr;
    void* state = nullptr;
    void* allocate = nullptr;
    void* release = nullptr;
    void* opaque = nullptr;
    int dataType = 0;
    unsigned long adler = 0;
    unsigned long reserved = 0;
};

using InitFunction = int (*)(ZStream* stream, const char* version, int streamSize);
using InflateFunction = int (*)(ZStream* stream, int flush);
using EndFunction = int (*)(ZStream* stream);

constexpr int kZOk = 0;
constexpr int kZStreamEnd = 1;
// No progress was possible. With the input used up this just means the piece is done; with input
// left it is taken as corruption.
constexpr int kZBufError = -5;
constexpr int kNoFlush = 0;
// Only the major version must match.
constexpr const char* kVersion = "1";
constexpr std::size_t kChunk = 1 << 16;

// The caller must name the function's real signature: nothing checks the cast, and a call through
// a wrong type is undefined.
template <typename F>
F as(platform::Procedure p) {
    return reinterpret_cast<F>(p);
}

} // namespace

std::uint32_t Inflater::load(std::string& what) {
    if (library_.isLoaded())
        return 0;
    if (const std::uint32_t error = library_.load(platform::zlibLibraryName())) {
        what = "load zlib";
        return error;
    }
    for (const auto& [name, slot] : {std::pair{"inflateInit_", &init_}, std::pair{"inflate", &inflate_},
                                     std::pair{"inflateEnd", &end_}}) {
        // All three functions or none: when one is missing the library is freed, so that the
        // isLoaded checks do not take a half-found zlib for a usable one.
        if (const std::uint32_t error = library_.find(name, *slot)) {
            what = std::string("find ") + name;
            library_.free();
            return error;
        }
    }
    return 0;
}

std::string Inflater::inflate(const std::vector<std::string>& pieces, std::uint64_t expectedSize,
                              const Output& output, bool& stopped) {
    stopped = false;
    if (!library_.isLoaded())
        return "zlib not loaded";
    ZStream stream;
    if (as<InitFunction>(init_)(&stream, kVersion, static_cast<int>(sizeof stream)) != kZOk)
        return "zlib cannot start inflating";
    // Made only after the init call succeeded, so each return below, errors included, ends the
    // stream exactly once.
    struct Ender {
        EndFunction end;
        ZStream* stream;
        ~Ender() { end(stream); }
    } ender{as<EndFunction>(end_), &stream};
    const auto run = as<InflateFunction>(inflate_);

    const std::unique_ptr<unsigned char[]> chunk(new unsigned char[kChunk]);
    std::uint64_t produced = 0;
    bool ended = false;
    for (std::size_t p = 0; p < pieces.size(); ++p) {
        const std::string& piece = pieces[p];
        if (ended) {
            if (!piece.empty())
                return "compressed data goes on after the end of the zlib stream";
            continue;
        }
        stream.nextIn = reinterpret_cast<const unsigned char*>(piece.data());
        stream.availIn = static_cast<unsigned int>(piece.size());
        // A full buffer (availOut 0) can mean that zlib still holds output although the input is
        // used up, so the loop calls it once more.
        while (!ended && (stream.availIn > 0 || stream.availOut == 0)) {
            stream.nextOut = chunk.get();
            stream.availOut = static_cast<unsigned int>(kChunk);
            const int result = run(&stream, kNoFlush);
            if (result != kZOk && result != kZStreamEnd && result != kZBufError)
                return "compressed data corrupt (zlib " + std::to_string(result) + ")";
            const std::size_t n = kChunk - stream.availOut;
            produced += n;
            // Tested before the output call, so the output never receives more than expectedSize
            // bytes. With 100000 expected, a full first chunk of 65536 goes out; a second full one
            // would make 131072 and is refused.
            if (produced > expectedSize)
                return "compressed data inflates to more than " + std::to_string(expectedSize) + " bytes";
            if (n > 0 && !output(std::string_view(reinterpret_cast<const char*>(chunk.get()), n))) {
                stopped = true;
                return "output failed";
            }
            ended = result == kZStreamEnd;
            if (result == kZBufError) {
                if (stream.availIn > 0)
                    return "compressed data corrupt (zlib " + std::to_string(result) + ")";
                break;
            }
        }
        if (ended && stream.availIn > 0)
            return "compressed data goes on after the end of the zlib stream";
    }
    if (!ended)
        return "compressed data ends before the zlib stream does";
    if (produced != expectedSize)
        return "compressed data inflates to " + std::to_string(produced) + " bytes, not " +
               std::to_string(expectedSize);
    return {};
}

} // namespace zv::reader
