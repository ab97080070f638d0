#pragma once
// The zlib functions the program uses (the delivery deflates, the reader
// inflates), found in the library loaded at run time. The declarations
// mirror zlib 1.x's own, so no zlib header is needed where the library may
// be absent.

#include <cstddef>
#include <cstdint>

#include "platform/DynamicLibrary.h"

namespace zv {

// zlib's z_stream, member for member.
struct ZStream {
    const unsigned char* next_in;
    unsigned avail_in;
    unsigned long total_in;
    unsigned char* next_out;
    unsigned avail_out;
    unsigned long total_out;
    const char* msg;
    void* state;
    void* (*zalloc)(void* opaque, unsigned items, unsigned size);
    void (*zfree)(void* opaque, void* address);
    void* opaque;
    int data_type;
    unsigned long adler;
    unsigned long reserved;
};

inline constexpr int kZOk = 0;
inline constexpr int kZStreamEnd = 1;
inline constexpr int kZStreamError = -2;
inline constexpr int kZMemError = -4;
inline constexpr int kZBufError = -5;
inline constexpr int kZNoFlush = 0;
inline constexpr int kZSyncFlush = 2;
inline constexpr int kZFinish = 4;
inline constexpr int kZDeflated = 8;
inline constexpr int kZDefaultStrategy = 0;
inline constexpr int kBestCompression = 9;
// The version whose declarations are mirrored; zlib checks its first digit.
inline constexpr const char* kZlibVersion = "1.2.13";

struct ZlibApi {
    unsigned long (*compressBound)(unsigned long sourceLen) = nullptr;
    int (*compress2)(unsigned char* dest, unsigned long* destLen, const unsigned char* source,
                     unsigned long sourceLen, int level) = nullptr;
    int (*deflateInit2_)(ZStream* strm, int level, int method, int windowBits, int memLevel, int strategy,
                         const char* version, int streamSize) = nullptr;
    int (*deflateReset)(ZStream* strm) = nullptr;
    int (*deflateSetDictionary)(ZStream* strm, const unsigned char* dictionary, unsigned dictLength) = nullptr;
    int (*deflate)(ZStream* strm, int flush) = nullptr;
    int (*deflateEnd)(ZStream* strm) = nullptr;
    unsigned long (*adler32)(unsigned long adler, const unsigned char* buf, unsigned len) = nullptr;
    unsigned long (*adler32_combine)(unsigned long adler1, unsigned long adler2, long len2) = nullptr;
};

// The inflating side.
struct ZlibInflateApi {
    int (*inflateInit_)(ZStream* strm, const char* version, int streamSize) = nullptr;
    int (*inflate)(ZStream* strm, int flush) = nullptr;
    int (*inflateEnd)(ZStream* strm) = nullptr;
};

// Finds every function of `api` in `library`, in the order above. On false
// the missing one is logged at level Verbose under `origin`.
bool findZlibFunctions(const platform::DynamicLibrary& library, ZlibApi& api, std::u16string_view origin);

// Where the delivery's zlib comes from: the library's file and the way its
// functions are found there. Made with no arguments: the system's zlib.
struct ZlibSource {
    std::u16string library{platform::zlibLibraryName()};
    bool (*find)(const platform::DynamicLibrary& library, ZlibApi& api, std::u16string_view origin) =
        &findZlibFunctions;
};

} // namespace zv
