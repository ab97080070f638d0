#pragma once
// One zlib stream made of blocks deflated side by side: each block is raw
// deflate with the 32 KiB before it as its dictionary, ended by a sync flush
// (the last one finishes the stream), and the Adler-32 of the whole is
// combined from the blocks' own. The bytes depend on the input alone, never
// on the number of threads.

#include <cstddef>
#include <memory>

#include "delivery/ZlibApi.h"

namespace zv {

inline constexpr std::size_t kDeflateBlockSize = 256 * 1024;
inline constexpr std::size_t kDeflateDictionarySize = 32 * 1024;
// Below four blocks there is too little to share out.
inline constexpr std::size_t kBlockFormThreshold = 3 * kDeflateBlockSize + 1;

// The zlib call that failed and what it returned.
struct ZlibFailure {
    const char16_t* call = nullptr;
    int result = 0;
};

// The stream of `size` bytes at `data` on up to `threads` threads, in a new
// buffer for the caller. On false there is no buffer and `failure` says why.
bool deflateInBlocks(const ZlibApi& zlib, const unsigned char* data, std::size_t size, std::size_t threads,
                     std::unique_ptr<unsigned char[]>& buffer, std::size_t& length, ZlibFailure& failure);

} // namespace zv
