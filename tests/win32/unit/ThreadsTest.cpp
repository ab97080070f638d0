// Threads and random bytes from Windows' own calls.

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "delivery/BlockDeflate.h"
#include "delivery/LogAsEvent.h"
#include "platform/DynamicLibrary.h"
#include "platform/Random.h"
#include "platform/Threads.h"
#include "support/DeliveryFiles.h"

namespace zv {
namespace {

// What the threads of one run leave behind. The lock guards the set only; the counter is atomic
// and needs none.
struct Seen {
    std::mutex lock;
    std::set<DWORD> threads;
    std::atomic<int> calls{0};
};

// The work handed to the threads. It may run on several at once with the same context, which must
// outlive them all.
void noteThread(void* context) {
    auto* seen = static_cast<Seen*>(context);
    ++seen->calls;
    const std::lock_guard<std::mutex> held(seen->lock);
    seen->threads.insert(::GetCurrentThreadId());
}

TEST(WindowsThreads, EveryThreadRunsTheWorkOnceAndTheCallerIsOneOfThem) {
    EXPECT_GE(platform::usableProcessors(), 1u);
    Seen seen;
    // Five in all means four threads beside the caller, which the count of its own id below
    // confirms.
    EXPECT_EQ(platform::runOnThreads(5, noteThread, &seen), 5u);
    EXPECT_EQ(seen.calls.load(), 5);
    EXPECT_EQ(seen.threads.size(), 5u);
    EXPECT_EQ(seen.threads.count(::GetCurrentThreadId()), 1u);

    // A fresh record, so that the calls of the first run are not counted again.
    Seen beside;
    platform::Thread thread;
    ASSERT_TRUE(thread.start(noteThread, &beside));
    // The work is short and may be over by now, so this expects isRunning to stay true until join.
    EXPECT_TRUE(thread.isRunning());
    thread.join();
    EXPECT_FALSE(thread.isRunning());
    EXPECT_EQ(beside.calls.load(), 1);
    // Unlike runOnThreads, a started Thread leaves the caller out of the work.
    EXPECT_EQ(beside.threads.count(::GetCurrentThreadId()), 0u);
}

// zlib1.dll loaded as the program loads it; the stream is the same whatever
// the number of threads, and gives the document back.
TEST(WindowsThreads, BlockDeflateMakesTheSameBytesOnOneAndOnManyThreads) {
    platform::DynamicLibrary library;
    ASSERT_EQ(library.load(platform::zlibLibraryName()), 0u);
    ZlibApi zlib;
    ASSERT_TRUE(findZlibFunctions(library, zlib, u"test"));
    std::string document = test::makeDocument(2000, 5);
    // Doubling ends at nine full blocks and 123 bytes or more, so there are at least ten blocks to
    // share out among the threads.
    while (document.size() < 9 * kDeflateBlockSize + 123)
        document += document;
    const auto deflate = [&](std::size_t threads) {
        std::unique_ptr<unsigned char[]> buffer;
        std::size_t length = 0;
        ZlibFailure failure;
        EXPECT_TRUE(deflateInBlocks(zlib, reinterpret_cast<const unsigned char*>(document.data()), document.size(),
                                    threads, buffer, length, failure));
        // Built with the length, since compressed bytes may contain zeros.
        return std::string(reinterpret_cast<const char*>(buffer.get()), length);
    };
    const std::string one = deflate(1);
    // Compared inside EXPECT_TRUE so that a failure does not print both texts in full.
    EXPECT_TRUE(test::inflate(one, document.size()) == document) << "the stream does not give back the input";
    for (const std::size_t threads : {std::size_t{4}, platform::usableProcessors(), std::size_t{16}})
        EXPECT_TRUE(deflate(threads) == one) << threads << " threads made other bytes";
}

TEST(WindowsRandom, TwoDrawsDiffer) {
    unsigned char first[32] = {};
    unsigned char second[32] = {};
    ASSERT_EQ(platform::randomBytes(first, sizeof first), 0u);
    ASSERT_EQ(platform::randomBytes(second, sizeof second), 0u);
    EXPECT_NE(std::string(first, first + 32), std::string(second, second + 32));
    // Catches a call that reports success but leaves the zeroed buffer as it was.
    EXPECT_NE(std::string(first, first + 32), std::string(32, '\0'));
    EXPECT_EQ(platform::randomBytes(nullptr, 0), 0u);
}

} // namespace
} // namespace zv
