/*
 * Compresses a buffer into one zlib stream by having threads deflate fixed-size blocks
 * independently. deflateInBlocks allocates an output with one slot per block and runs
 * deflateBlocks on the threads; each takes block numbers from the counter in Job and writes only
 * the slot and Block entry of the number it took. Once they have all finished, the caller looks
 * for a failure, closes the gaps between the slots and joins the checksums in block order.
 */
#include "delivery/BlockDeflate.h"

#include <atomic>
#include <cstring>
#include <new>

#include "platform/Threads.h"

namespace zv {

namespace {

// Negative bits ask zlib for raw deflate, without header or trailer, since these may appear only
// once around the joined blocks.
constexpr int kRawWindowBits = -15;
constexpr int kDefaultMemLevel = 8;
// A sync flush adds an empty stored block and up to a byte of padding.
constexpr std::size_t kFlushRoom = 16;

// Written by the one thread that took the block, so it needs no lock. A null failure.call means
// the block did not fail.
struct Block {
    std::size_t length = 0;
    unsigned long adler = 0;
    ZlibFailure failure;
};

struct Job {
    const ZlibApi* zlib = nullptr;
    const unsigned char* data = nullptr;
    std::size_t size = 0;
    std::size_t blockCount = 0;
    std::size_t slotSize = 0;
    unsigned char* slots = nullptr;
    Block* blocks = nullptr;
    // Runs past blockCount, as a thread stops on drawing a number that is too high.
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
};

// Fails block `index` and stops everyone from taking more.
void fail(Job& job, std::size_t index, const char16_t* call, int result) {
    job.blocks[index].failure = ZlibFailure{call, result};
    // Relaxed order is enough: the flag only stops the loops, and the failure itself is read after
    // the threads have ended.
    job.failed.store(true, std::memory_order_relaxed);
}

void deflateBlocks(void* context) {
    Job& job = *static_cast<Job*>(context);
    const ZlibApi& zlib = *job.zlib;
    // One stream serves all the blocks of a thread; deflateReset keeps its memory and settings but
    // drops the dictionary, which is why that is set again for each block.
    ZStream stream{};
    bool ready = false;
    while (!job.failed.load(std::memory_order_relaxed)) {
        const std::size_t index = job.next.fetch_add(1, std::memory_order_relaxed);
        if (index >= job.blockCount)
            break;
        const std::size_t start = index * kDeflateBlockSize;
        // With 1000000 bytes, block 3 starts at 786432 and has the remaining 213568.
        const std::size_t length = job.size - start < kDeflateBlockSize ? job.size - start : kDeflateBlockSize;
        const bool last = index + 1 == job.blockCount;

        int result = ready ? zlib.deflateReset(&stream)
                           : zlib.deflateInit2_(&stream, kBestCompression, kZDeflated, kRawWindowBits,
                                                kDefaultMemLevel, kZDefaultStrategy, kZlibVersion,
                                                static_cast<int>(sizeof stream));
        if (result != kZOk) {
            fail(job, index, ready ? u"deflateReset" : u"deflateInit2_", result);
            break;
        }
        ready = true;
        // Block 0 has no input before it. For the others the decoder has already produced these
        // bytes when it reaches the block, so matches may point back into them.
        if (index > 0) {
            result = zlib.deflateSetDictionary(&stream, job.data + start - kDeflateDictionarySize,
                                               static_cast<unsigned>(kDeflateDictionarySize));
            if (result != kZOk) {
                fail(job, index, u"deflateSetDictionary", result);
                break;
            }
        }
        stream.next_in = job.data + start;
        stream.avail_in = static_cast<unsigned>(length);
        stream.next_out = job.slots + index * job.slotSize;
        stream.avail_out = static_cast<unsigned>(job.slotSize);
        // A sync flush ends on a byte boundary without marking the end of the stream, so the next
        // block can follow directly; Z_FINISH on an earlier block would make decoders stop there.
        result = zlib.deflate(&stream, last ? kZFinish : kZSyncFlush);
        const int expected = last ? kZStreamEnd : kZOk;
        // Output that filled the slot to the brim may not be all there is.
        if (result != expected || stream.avail_in != 0 || stream.avail_out == 0) {
            fail(job, index, u"deflate", result != expected ? result : kZBufError);
            break;
        }
        job.blocks[index].length = job.slotSize - stream.avail_out;
        job.blocks[index].adler = zlib.adler32(1, job.data + start, static_cast<unsigned>(length));
    }
    // A stream left after a sync flush ends with Z_DATA_ERROR; its memory
    // is freed all the same.
    if (ready)
        zlib.deflateEnd(&stream);
}

} // namespace

bool deflateInBlocks(const ZlibApi& zlib, const unsigned char* data, std::size_t size, std::size_t threads,
                     std::unique_ptr<unsigned char[]>& buffer, std::size_t& length, ZlibFailure& failure) {
    buffer.reset();
    length = 0;
    failure = ZlibFailure{};
    Job job;
    job.zlib = &zlib;
    job.data = data;
    job.size = size;
    // Empty input still gets one block, because the stream needs a finished deflate part. 1000000
    // bytes make 4 blocks.
    job.blockCount = size == 0 ? 1 : (size + kDeflateBlockSize - 1) / kDeflateBlockSize;
    job.slotSize = static_cast<std::size_t>(zlib.compressBound(kDeflateBlockSize)) + kFlushRoom;

    // Each block is deflated straight into a slot of its own in the output,
    // and the slots are closed up afterwards.
    constexpr std::size_t kHeader = 2;
    constexpr std::size_t kTrailer = 4;
    const std::size_t room = kHeader + job.blockCount * job.slotSize + kTrailer;
    std::unique_ptr<unsigned char[]> out(new (std::nothrow) unsigned char[room]);
    std::unique_ptr<Block[]> blocks(new (std::nothrow) Block[job.blockCount]);
    if (!out || !blocks) {
        failure = ZlibFailure{u"Compress2", kZMemError};
        return false;
    }
    job.slots = out.get() + kHeader;
    job.blocks = blocks.get();

    const std::size_t wanted = threads < job.blockCount ? threads : job.blockCount;
    platform::runOnThreads(wanted > 0 ? wanted : 1, deflateBlocks, &job);

    // Several threads may fail before they see the flag; the failure with the lowest block number
    // is reported.
    for (std::size_t i = 0; i < job.blockCount; ++i) {
        if (blocks[i].failure.call != nullptr) {
            failure = blocks[i].failure;
            return false;
        }
    }
    // The two bytes read as one big-endian number must be a multiple of 31: 0x78DA is 30938, or 31
    // * 998.
    out[0] = 0x78; // deflate, 32 KiB window
    out[1] = 0xDA; // level 9, no dictionary
    std::size_t at = kHeader;
    unsigned long adler = 1;
    for (std::size_t i = 0; i < job.blockCount; ++i) {
        // Source and target can overlap, hence memmove. Going upwards is needed too: the target
        // never lies beyond the block's own slot, so no later slot is overwritten before it is
        // moved.
        std::memmove(out.get() + at, job.slots + i * job.slotSize, blocks[i].length);
        at += blocks[i].length;
        const std::size_t blockLength =
            i + 1 < job.blockCount ? kDeflateBlockSize : size - i * kDeflateBlockSize;
        // Combining takes the uncompressed length of the block being added, not the length of its
        // output.
        adler = zlib.adler32_combine(adler, blocks[i].adler, static_cast<long>(blockLength));
    }
    // The zlib format stores the checksum with its highest byte first.
    for (int shift = 24; shift >= 0; shift -= 8)
        out[at++] = static_cast<unsigned char>((adler >> shift) & 0xFF);
    buffer = std::move(out);
    length = at;
    return true;
}

} // namespace zv
