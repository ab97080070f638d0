/*
 * Tests the compression of documents into one zlib stream made of separately deflated blocks, and
 * the way failures inside it reach the caller. Size cases inflate the stream and demand identical
 * bytes for different thread counts; others compare it with a single compress2 call in size and in
 * the choice of form. The fault cases swap one zlib function for a wrapper that fails at a chosen
 * call, then run a whole delivery and check its error text, its log and the number of threads. The
 * wrappers work through globals, which have to be set before the delivery starts.
 */
#include "delivery/BlockDeflate.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>
#include <zlib.h>

#include <gtest/gtest.h>

#include "support/DeliveryFiles.h"
#include "delivery/LogAsEvent.h"
#include "delivery/ZlibApi.h"
#include "log/CCommonLog.h"
#include "platform/DynamicLibrary.h"
#include "platform/Threads.h"
#include "support/Files.h"
#include "text/Utf.h"

namespace zv {
namespace {

// The mirror must match the library's own structure member for member.
static_assert(sizeof(ZStream) == sizeof(z_stream));
// zlib works on the structure through a pointer, so a shifted member would be read as another one;
// equal sizes alone would not show two members of the same width exchanged.
static_assert(offsetof(ZStream, avail_in) == offsetof(z_stream, avail_in));
static_assert(offsetof(ZStream, next_out) == offsetof(z_stream, next_out));
static_assert(offsetof(ZStream, avail_out) == offsetof(z_stream, avail_out));
static_assert(offsetof(ZStream, msg) == offsetof(z_stream, msg));
static_assert(offsetof(ZStream, zalloc) == offsetof(z_stream, zalloc));
static_assert(offsetof(ZStream, opaque) == offsetof(z_stream, opaque));
static_assert(offsetof(ZStream, adler) == offsetof(z_stream, adler));

std::string streamOf(const std::unique_ptr<unsigned char[]>& buffer, std::size_t length) {
    return std::string(reinterpret_cast<const char*>(buffer.get()), length);
}

std::string compress2Of(const std::string& document) {
    uLongf length = compressBound(static_cast<uLong>(document.size()));
    std::string out(length, '\0');
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &length,
                        reinterpret_cast<const Bytef*>(document.data()), static_cast<uLong>(document.size()), 9),
              Z_OK);
    out.resize(length);
    return out;
}

// Bytes that deflate cannot shrink.
std::string randomBytes(std::size_t size) {
    std::string bytes(size, '\0');
    // A fixed state makes the same bytes on each run. It must not be zero, because zero stays zero
    // under these shifts.
    std::uint64_t state = 0x9E3779B97F4A7C15u;
    for (char& b : bytes) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        b = static_cast<char>(state >> 56);
    }
    return bytes;
}

// A document of exactly `size` bytes.
std::string documentOf(std::size_t size) {
    std::string doc = test::makeDocument(size / 60 + 1, 11);
    // Doubling needs a first text that is not empty. The cut afterwards may fall in the middle of
    // an element, which does not matter to compression.
    while (doc.size() < size)
        doc += doc;
    doc.resize(size);
    return doc;
}

std::size_t threadsNow() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

class BlockDeflateTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(library_.load(platform::zlibLibraryName()), 0u);
        ASSERT_TRUE(findZlibFunctions(library_, zlib_, u"test"));
    }

    // Calls the block form directly, whatever the size, so even the empty document goes through
    // it. A failure is recorded but does not stop the test.
    std::string deflate(const std::string& document, std::size_t threads) {
        std::unique_ptr<unsigned char[]> buffer;
        std::size_t length = 0;
        ZlibFailure failure;
        EXPECT_TRUE(deflateInBlocks(zlib_, reinterpret_cast<const unsigned char*>(document.data()),
                                    document.size(), threads, buffer, length, failure));
        return streamOf(buffer, length);
    }

    // Declared before zlib_, and so destroyed after it, because zlib_ holds addresses inside the
    // loaded library.
    platform::DynamicLibrary library_;
    ZlibApi zlib_;
};

struct SizeCase {
    const char* name;
    // A function rather than a finished string, so a large document is built only when its case
    // runs and not while the tests are registered.
    std::string (*make)();
};

class BlockDeflateSizes : public BlockDeflateTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(BlockDeflateSizes, InflatesToTheInputWhateverTheThreads) {
    const std::string document = GetParam().make();
    const std::string one = deflate(document, 1);
    // A zlib stream has two bytes of header and four of Adler-32, so anything shorter is broken,
    // and the indexing below needs the first two.
    ASSERT_GE(one.size(), 6u);
    // 0x78 stands for deflate with a 32 KB window and 0xDA for the highest compression level;
    // together they make 0x78DA = 30938 = 31 * 998, the multiple of 31 that a zlib header must be.
    EXPECT_EQ(static_cast<unsigned char>(one[0]), 0x78);
    EXPECT_EQ(static_cast<unsigned char>(one[1]), 0xDA);
    // uncompress checks the combined Adler-32 too.
    EXPECT_TRUE(test::inflate(one, document.size()) == document) << "the stream does not give back the input";
    // The number of threads may change who compresses a block, but not where blocks begin or what
    // they contain. 64 is more threads than the smaller inputs have blocks.
    for (std::size_t threads : {std::size_t{2}, std::size_t{7}, platform::usableProcessors(), std::size_t{64}})
        EXPECT_TRUE(deflate(document, threads) == one) << threads << " threads made other bytes";
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, BlockDeflateSizes,
    ::testing::Values(SizeCase{"Empty", [] { return std::string(); }},
                      SizeCase{"OneByte", [] { return std::string("<"); }},
                      SizeCase{"LastBlockOfOneByte", [] { return documentOf(2 * kDeflateBlockSize + 1); }},
                      SizeCase{"Threshold", [] { return documentOf(kBlockFormThreshold); }},
                      SizeCase{"ThresholdAndOne", [] { return documentOf(kBlockFormThreshold + 1); }},
                      SizeCase{"ManyBlocks", [] { return documentOf(37 * kDeflateBlockSize + 4321); }},
                      SizeCase{"Incompressible", [] { return randomBytes(9 * kDeflateBlockSize + 17); }}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(BlockDeflateTest, SizeStaysCloseToOneCall) {
    const std::string document = documentOf(40 * kDeflateBlockSize);
    const std::string blocks = deflate(document, 4);
    const std::string whole = compress2Of(document);
    // The blocks may cost less than half a percent: if one call gives 200000 bytes, 201000 or more
    // fail.
    EXPECT_LT(static_cast<double>(blocks.size()), static_cast<double>(whole.size()) * 1.005);
}

// compressData picks the form by size alone.
TEST(LogAsEventCompressForm, BelowTheThresholdIsOneCompress2) {
    for (const std::size_t size : {kBlockFormThreshold - 1, kBlockFormThreshold}) {
        SCOPED_TRACE(size);
        const std::string document = documentOf(size);
        std::unique_ptr<unsigned char[]> buffer;
        std::size_t length = 0;
        const auto* bytes = reinterpret_cast<const unsigned char*>(document.data());
        ASSERT_TRUE(LogAsEvent::compressData(ZlibSource{}, bytes, document.size(), buffer, length));
        const std::string stream = streamOf(buffer, length);
        EXPECT_TRUE(test::inflate(stream, document.size()) == document);
        // Both sides are truth values. Below the threshold the stream must equal that of
        // compress2; at the threshold itself blocks are already used and it must differ.
        EXPECT_EQ(stream == compress2Of(document), size < kBlockFormThreshold);
    }
}

// Zlib calls that fail when their turn comes, to show that every failure
// ends the compression with no thread left behind.
struct Faults {
    ZlibApi real;
    // Atomic because the compressing threads can call the wrappers at the same time.
    std::atomic<int> callsLeft{0};
    int result = 0;
    // True for one call: fetch_sub() returns the number before the subtraction, so starting at 3
    // the calls see 3, 2, 1, 0, -1 and only the third fails.
    bool take() { return callsLeft.fetch_sub(1) == 1; }
};
// The wrappers become plain function pointers and cannot capture anything, so their state has to
// be global.
Faults g_faults;
// Puts the failing calls in place of the real ones.
void (*g_adjust)(ZlibApi& api) = nullptr;

bool findFaultyZlib(const platform::DynamicLibrary& library, ZlibApi& api, std::u16string_view origin) {
    if (!findZlibFunctions(library, api, origin))
        return false;
    // The real addresses must be filled in first, since the adjustment saves them before it
    // replaces one. SetUp() has to have set g_adjust by then.
    g_adjust(api);
    return true;
}

enum class Call { Compress2, DeflateInit2, DeflateReset, DeflateSetDictionary, Deflate, DeflateCompletes };

struct FaultCase {
    const char* name;
    Call call;
    // Counted from 1 across all threads.
    int failingCall;
    // What the failing call returns; not used for DeflateCompletes, which passes on zlib's own
    // result.
    int result;
    std::size_t documentSize;
    const char* verbose;
};

class BlockDeflateFaults : public ::testing::TestWithParam<FaultCase> {
protected:
    void SetUp() override {
        ASSERT_FALSE(folder_.path().empty());
        g_Log.UseSettings(folder_.wide("ZvWBEMServer"), LOG_LEVEL_VERBOSE, CCommonLog::kDefaultMaxSize);
        g_faults.callsLeft = GetParam().failingCall;
        g_faults.result = GetParam().result;
        switch (GetParam().call) {
        case Call::Compress2:
            g_adjust = ([](ZlibApi& api) {
                // Saved before the replacement; the other way round, the wrapper would call itself
                // without end.
                g_faults.real = api;
                api.compress2 = [](unsigned char* d, unsigned long* dl, const unsigned char* s, unsigned long sl,
                                   int level) {
                    return g_faults.take() ? g_faults.result : g_faults.real.compress2(d, dl, s, sl, level);
                };
            });
            break;
        case Call::DeflateInit2:
            g_adjust = ([](ZlibApi& api) {
                g_faults.real = api;
                api.deflateInit2_ = [](ZStream* z, int level, int method, int bits, int mem, int strategy,
                                       const char* version, int size) {
                    return g_faults.take() ? g_faults.result
                                           : g_faults.real.deflateInit2_(z, level, method, bits, mem, strategy,
                                                                         version, size);
                };
            });
            break;
        case Call::DeflateReset:
            g_adjust = ([](ZlibApi& api) {
                g_faults.real = api;
                api.deflateReset = [](ZStream* z) {
                    return g_faults.take() ? g_faults.result : g_faults.real.deflateReset(z);
                };
            });
            break;
        case Call::DeflateSetDictionary:
            g_adjust = ([](ZlibApi& api) {
                g_faults.real = api;
                api.deflateSetDictionary = [](ZStream* z, const unsigned char* d, unsigned n) {
                    return g_faults.take() ? g_faults.result : g_faults.real.deflateSetDictionary(z, d, n);
                };
            });
            break;
        case Call::Deflate:
            g_adjust = ([](ZlibApi& api) {
                g_faults.real = api;
                api.deflate = [](ZStream* z, int flush) {
                    return g_faults.take() ? g_faults.result : g_faults.real.deflate(z, flush);
                };
            });
            break;
        case Call::DeflateCompletes:
            // Claims success but takes in only part of the block.
            g_adjust = ([](ZlibApi& api) {
                g_faults.real = api;
                api.deflate = [](ZStream* z, int flush) {
                    if (!g_faults.take())
                        return g_faults.real.deflate(z, flush);
                    // Hides the last byte of the input from zlib and puts it back after the call,
                    // so the result looks normal while avail_in still shows a byte that was not
                    // taken in.
                    z->avail_in -= 1;
                    const int result = g_faults.real.deflate(z, Z_NO_FLUSH);
                    z->avail_in += 1;
                    return result;
                };
            });
            break;
        }
    }

    void TearDown() override {
        g_adjust = nullptr;
        // Turned off before folder_ is destroyed, since members go after TearDown() and the log
        // writes into that folder.
        g_Log.UseSettings(u"", LOG_LEVEL_OFF, CCommonLog::kDefaultMaxSize);
    }

    test::ScratchFolder folder_;
};

TEST_P(BlockDeflateFaults, FailTheDeliveryAndLeaveNoThread) {
    const FaultCase& c = GetParam();
    // A second deflateInit2_ comes only with a second stream, which a single processor does not
    // get; the fault would then never fire.
    if (c.call == Call::DeflateInit2 && c.failingCall > 1 && platform::usableProcessors() < 2)
        GTEST_SKIP() << "one processor: one stream only";
    const std::string document = documentOf(c.documentSize);
    test::writeBytes(folder_.path() / "ZvTarnwick.tmp", document);
    DumpConfig settings;
    settings.TempFileName = folder_.wide("ZvTarnwick.tmp");
    const std::size_t threadsBefore = threadsNow();
    DeliveryOutside outside;
    outside.zlib.find = &findFaultyZlib;
    EXPECT_FALSE(LogAsEvent::LogEvent(settings, outside));
    EXPECT_EQ(threadsNow(), threadsBefore);
    EXPECT_EQ(settings.ErrorText, u"Failed to compress, file=" + settings.TempFileName + u".");
    const std::string log = test::readLogText(folder_.path() / "ZvWBEMServer.log");
    const std::size_t verbose = log.find(std::string("!LogAsEvent::compressData| ") + c.verbose);
    EXPECT_NE(verbose, std::string::npos) << log;
    EXPECT_LT(verbose, log.find("Failed to compress, file=")) << log;
}

// Enough blocks that every thread of a large machine takes several.
constexpr std::size_t kManyBlocks = 65;
// 64 full blocks and a last one of 5 bytes, 65 in all.
constexpr std::size_t kMany = (kManyBlocks - 1) * kDeflateBlockSize + 5;

// The 1000 bytes of the first case stay below the threshold, so compress2 is called. LastDeflate
// fails call 65, the number of blocks, after 64 have succeeded. DeflateLeavesInput gets no error
// code from its wrapper, yet expects -5, Z_BUF_ERROR: input left over has to count as a failure.
INSTANTIATE_TEST_SUITE_P(
    Calls, BlockDeflateFaults,
    ::testing::Values(
        FaultCase{"Compress2", Call::Compress2, 1, Z_MEM_ERROR, 1000, "Zlib.Compress2, error=-4."},
        FaultCase{"FirstDeflateInit2", Call::DeflateInit2, 1, Z_MEM_ERROR, kMany, "Zlib.deflateInit2_, error=-4."},
        FaultCase{"LaterDeflateInit2", Call::DeflateInit2, 2, Z_VERSION_ERROR, kMany,
                  "Zlib.deflateInit2_, error=-6."},
        FaultCase{"DeflateReset", Call::DeflateReset, 3, Z_STREAM_ERROR, kMany, "Zlib.deflateReset, error=-2."},
        FaultCase{"DeflateSetDictionary", Call::DeflateSetDictionary, 4, Z_STREAM_ERROR, kMany,
                  "Zlib.deflateSetDictionary, error=-2."},
        FaultCase{"Deflate", Call::Deflate, 5, Z_BUF_ERROR, kMany, "Zlib.deflate, error=-5."},
        FaultCase{"LastDeflate", Call::Deflate, static_cast<int>(kManyBlocks), Z_STREAM_ERROR, kMany, "Zlib.deflate, error=-2."},
        FaultCase{"DeflateLeavesInput", Call::DeflateCompletes, 2, 0, kMany, "Zlib.deflate, error=-5."}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(LogAsEventCompressLookup, MissingBlockFunctionFailsLikeAMissingCompress2) {
    test::ScratchFolder folder;
    g_Log.UseSettings(folder.wide("ZvWBEMServer"), LOG_LEVEL_VERBOSE, CCommonLog::kDefaultMaxSize);
    const ZlibSource partial{fromUtf8(ZV_PARTIAL_ZLIB_PATH)};
    // A document this small needs compress2 alone, yet the call has to fail: a missing block
    // function counts even when the size would not lead to the block form.
    const std::string document = documentOf(100);
    std::unique_ptr<unsigned char[]> buffer;
    std::size_t length = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(document.data());
    EXPECT_FALSE(LogAsEvent::compressData(partial, bytes, document.size(), buffer, length));
    EXPECT_EQ(buffer, nullptr);
    g_Log.UseSettings(u"", LOG_LEVEL_OFF, CCommonLog::kDefaultMaxSize);
    const std::string log = test::readLogText(folder.path() / "ZvWBEMServer.log");
    EXPECT_NE(log.find("[Verbose] "), std::string::npos) << log;
    EXPECT_NE(log.find("!LogAsEvent::compressData| Failed to get addres of deflateInit2_, error=0x"),
              std::string::npos)
        << log;
}

} // namespace
} // namespace zv
