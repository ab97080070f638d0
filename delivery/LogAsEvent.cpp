/*
 * Compresses the file named in the settings with zlib, writes the result to an event log as
 * numbered records and reads the log back to count them. LogEvent runs sendRecords and then
 * confirmRecords over one EventSource. sendRecords maps the file, has compressData turn it into an
 * owned buffer, and cuts that into pieces, each sent behind a header and with the run's figures as
 * insertion strings. A failure that ends the delivery goes through fail(), which leaves its
 * message in the settings and in the log.
 */
#include "delivery/LogAsEvent.h"

#include <array>
#include <cstring>
#include <limits>
#include <new>
#include <span>
#include <string>

#include "delivery/BlockDeflate.h"
#include "delivery/EventRecord.h"
#include "delivery/ZlibApi.h"
#include "log/CCommonLog.h"
#include "platform/Codepage.h"
#include "platform/Console.h"
#include "platform/DynamicLibrary.h"
#include "platform/EventLog.h"
#include "platform/FileMapping.h"
#include "platform/Threads.h"
#include "text/WideFormat.h"

namespace zv {

namespace {

constexpr std::u16string_view kLogEventOrigin = u"LogAsEvent::LogEvent";
constexpr std::u16string_view kCompressOrigin = u"LogAsEvent::compressData";

constexpr std::size_t kShortStringLength = 63;
// The insertion string that holds the number of the record.
constexpr std::size_t kRecordNumberString = 7;
constexpr std::size_t kFailedClassesLength = 1023;

// The text as it fits a buffer of `length` + 1 characters; a surrogate
// pair is never split in two.
std::u16string cut(std::u16string text, std::size_t length) {
    if (text.size() <= length)
        return text;
    text.resize(length);
    // A high surrogate in last place has lost its low half, so it goes too and the text comes out
    // one shorter than `length`. back() needs `length` to be above 0.
    if (text.back() >= 0xD800 && text.back() <= 0xDBFF)
        text.pop_back();
    return text;
}

std::u16string number(std::int64_t value) {
    return cut(wformat(u"%I64d", value), kShortStringLength);
}

// Returns false so that callers can end with `return fail(...)`. The message is moved into
// ErrorText and logged from there. The origin is set each time because other code, compressData
// for one, leaves its own in g_Log.
bool fail(DumpConfig& settings, std::u16string message) {
    settings.ErrorText = std::move(message);
    g_Log.SetOrigin(kLogEventOrigin);
    g_Log.LogError(u"%s", settings.ErrorText);
    return false;
}

} // namespace

// Both steps need the same source: sendRecords registers it and confirmRecords reads back through
// it. Records written before a failure are not taken back.
bool LogAsEvent::LogEvent(DumpConfig& settings, const DeliveryOutside& outside) {
    platform::EventSource source(outside.eventLog);
    std::uint32_t recordCount = 0;
    if (!sendRecords(settings, outside.zlib, source, recordCount))
        return false;
    return confirmRecords(settings, source, recordCount);
}

bool LogAsEvent::confirmRecords(DumpConfig& settings, const platform::EventSource& source,
                                std::uint32_t recordCount) {
    settings.UnconfirmedReason.clear();
    std::uint32_t found = 0;
    std::u16string unreadable;
    const std::uint32_t error = source.confirm(kRecordNumberString, recordCount, found, unreadable);
    // An unreadable log is no failed delivery, as each record was accepted when it was sent. The
    // reason stays in UnconfirmedReason, and the error code is not looked at.
    if (!unreadable.empty()) {
        settings.UnconfirmedReason = std::move(unreadable);
        g_Log.SetOrigin(kLogEventOrigin);
        g_Log.LogWarning(u"Event records were sent but could not be confirmed: %s.", settings.UnconfirmedReason);
        return true;
    }
    if (error != 0) {
        g_Log.SetOrigin(kLogEventOrigin);
        g_Log.LogError(u"Failed to read event records back, error=0x%08x.", error);
    }
    // Finding more records than were sent fails just as finding fewer does.
    if (error != 0 || found != recordCount)
        return fail(settings, wformat(u"Failed to confirm event records, found=%d of %d.",
                                      static_cast<std::int32_t>(found), static_cast<std::int32_t>(recordCount)));
    return true;
}

bool LogAsEvent::sendRecords(DumpConfig& settings, const ZlibSource& zlib, platform::EventSource& source,
                             std::uint32_t& recordCount) {
    recordCount = 0;
    // An id the caller has set is kept; the source is registered under it further down.
    if (settings.RunId.empty())
        settings.RunId = DumpConfig::NewRunId();
    std::unique_ptr<unsigned char[]> compressed;
    std::size_t compressedLength = 0;
    std::uint64_t fileSize = 0;
    {
        // The mapping's scope ends with this block, before the event log is touched; only the
        // compressed copy, declared outside, lives on.
        platform::FileMapping file;
        if (file.open(settings.TempFileName) != 0)
            return fail(settings, wformat(u"Failed to open, file=%ws.", settings.TempFileName));
        fileSize = file.size();
        if (file.createMapping() != 0)
            return fail(settings, wformat(u"Failed to map, file=%ws.", settings.TempFileName));
        if (file.mapView() != 0)
            return fail(settings, wformat(u"Failed to get mapped view, file=%ws.", settings.TempFileName));
        // The record format carries signed 32-bit sizes; a cut size would
        // describe a document other than the one in the records.
        constexpr auto kLargest = static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
        if (fileSize > kLargest) {
            g_Log.SetOrigin(kLogEventOrigin);
            g_Log.LogError(u"Document too large for the event records, size=%I64u bytes, largest=%I64u bytes.",
                           fileSize, kLargest);
            return fail(settings, wformat(u"Failed to compress, file=%ws.", settings.TempFileName));
        }
        if (!compressData(zlib, file.data(), static_cast<std::size_t>(fileSize), compressed, compressedLength))
            return fail(settings, wformat(u"Failed to compress, file=%ws.", settings.TempFileName));
        // Data that does not compress grows a little, so a document just under the limit can still
        // end above it.
        if (compressedLength > kLargest) {
            g_Log.SetOrigin(kLogEventOrigin);
            g_Log.LogError(u"Compressed document too large for the event records, size=%I64u bytes, "
                           u"largest=%I64u bytes.",
                           static_cast<std::uint64_t>(compressedLength), kLargest);
            return fail(settings, wformat(u"Failed to compress, file=%ws.", settings.TempFileName));
        }

        settings.UncompressedSize = static_cast<std::int32_t>(fileSize);
        settings.CompressedSize = static_cast<std::int32_t>(compressedLength);
        const std::int32_t percent = compressionPercent(settings.UncompressedSize, settings.CompressedSize);
        g_Log.SetOrigin(kLogEventOrigin);
        g_Log.LogInformation(u"Compressed size from %d bytes to %d bytes (%d%%).", settings.UncompressedSize,
                             settings.CompressedSize, percent);
        platform::writeConsole(wformat(u"Compressed size from %d bytes to %d bytes (%d%%).\n",
                                       settings.UncompressedSize, settings.CompressedSize, percent));
    }
    // 120000 compressed bytes give 3 records, with pieces of 51200, 51200 and 17600 bytes. The
    // cast loses nothing: a size within the limit above needs at most 41944 records.
    const auto records = static_cast<std::uint32_t>(eventRecordCount(compressedLength));

    if (source.registerSource(settings.ServerName, kEventSourceName, settings.RunId) != 0) {
        settings.EventLogLibraryFailure = source.libraryFailure();
        settings.EventLogNotRunning = source.notRunning();
        return fail(settings, u"Failed to get event source. If this is remote operation please specify a user "
                              u"account that has administrator right to both local and remote systems (ex. "
                              u"domain administrators).");
    }

    // An insertion string's number is one above its index here: strings[6] is string 7, left empty
    // until the loop writes the record's number into it.
    std::array<std::u16string, 10> strings;
    strings[0] = number(settings.UncompressedSize);
    strings[1] = number(settings.CompressedSize);
    strings[2] = number(settings.QueryCount);
    strings[3] = number(settings.InstanceCount);
    strings[4] = number(settings.PropertyCount);
    strings[5] = number(records);
    strings[7] = cut(settings.Date, kShortStringLength);
    strings[8] = cut(settings.Time, kShortStringLength);
    if (settings.HadFailures)
        strings[9] = cut(settings.FailedClasses, kFailedClassesLength);
    // Without failures the tenth string is left out altogether, not sent empty.
    const std::size_t stringCount = settings.HadFailures ? 10 : 9;
    const std::uint16_t eventType =
        settings.HadFailures ? EVENTLOG_WARNING_TYPE : EVENTLOG_INFORMATION_TYPE;
    const std::uint32_t eventId = settings.HadFailures ? kWarningEventId : kInformationEventId;

    EventRecordHeader header;
    header.setRecordCount(records);
    // The header has eight bytes for each, so only the first eight characters are converted, while
    // the strings above carry up to 63. A shorter text passes substr whole.
    header.setDate(platform::wideToAnsi(std::u16string_view(settings.Date).substr(0, 8)));
    header.setTime(platform::wideToAnsi(std::u16string_view(settings.Time).substr(0, 8)));

    // One buffer of the largest record's size, 40 + 51200 = 51240 bytes, serves the whole loop;
    // dataLength tells report() how much of it counts.
    platform::EventDataBuffer record;
    if (const std::uint32_t error = record.allocate(kEventHeaderLength + kEventPieceLength))
        return fail(settings, wformat(u"Failed to log event, error=0x%08x.", error));

    for (std::uint32_t n = 1; n <= records; ++n) {
        strings[kRecordNumberString - 1] = number(n);
        header.setRecord(n);
        const std::uint32_t piece = eventPieceLength(compressedLength, n);
        header.setPieceLength(piece);
        const std::size_t dataLength = kEventHeaderLength + piece;
        std::memset(record.data(), 0, dataLength);
        std::memcpy(record.data(), header.bytes().data(), kEventHeaderLength);
        // Records count from 1, so piece n starts at (n - 1) * 51200. With 120000 bytes, record 3
        // copies 17600 bytes from offset 102400, which makes a record of 17640 bytes with its
        // header.
        std::memcpy(record.data() + kEventHeaderLength,
                    compressed.get() + static_cast<std::size_t>(n - 1) * kEventPieceLength, piece);
        const std::uint32_t error = source.report(eventType, kEventCategory, eventId,
                                                  std::span<const std::u16string>(strings.data(), stringCount),
                                                  record, dataLength);
        if (error != 0)
            return fail(settings, wformat(u"Failed to log event, error=0x%08x.", error));
    }

    // Set only when the last record is out; after a failure midway the caller sees 0.
    recordCount = records;
    return true;
}

// The outputs are cleared first, so a failure to load zlib leaves no old result behind. The calls
// in `zlib` are looked up in `library`, which has to stay in scope for as long as they are used.
// On success the buffer belongs to the caller.
bool LogAsEvent::compressData(const ZlibSource& source, const unsigned char* data, std::size_t size,
                              std::unique_ptr<unsigned char[]>& buffer, std::size_t& length) {
    buffer.reset();
    length = 0;
    platform::DynamicLibrary library;
    if (const std::uint32_t error = library.load(source.library)) {
        g_Log.SetOrigin(kCompressOrigin);
        g_Log.LogVerbose(u"Failed to get handle to Zlib Library, error=0x%08x.", error);
        return false;
    }
    ZlibApi zlib;
    if (!source.find(library, zlib, kCompressOrigin))
        return false;

    // Where unsigned long is 32 bits, a larger input cannot be described.
    if (size > std::numeric_limits<unsigned long>::max()) {
        g_Log.SetOrigin(kCompressOrigin);
        g_Log.LogVerbose(u"Zlib.Compress2, error=%d.", kZStreamError);
        return false;
    }
    // 786432 bytes, exactly three blocks, still go through the single compress2 call below; one
    // byte more starts a fourth block and takes this path.
    if (size >= kBlockFormThreshold) {
        ZlibFailure failure;
        if (!deflateInBlocks(zlib, data, size, platform::usableProcessors(), buffer, length, failure)) {
            g_Log.SetOrigin(kCompressOrigin);
            g_Log.LogVerbose(u"Zlib.%s, error=%d.", failure.call, failure.result);
            return false;
        }
        return true;
    }

    const unsigned long bound = zlib.compressBound(static_cast<unsigned long>(size));
    std::unique_ptr<unsigned char[]> out;
    // The check keeps bound + 1 from wrapping round to 0. The nothrow form gives null when memory
    // runs out, so both cases end in the same error below.
    if (bound < std::numeric_limits<std::size_t>::max())
        out.reset(new (std::nothrow) unsigned char[static_cast<std::size_t>(bound) + 1]);
    if (!out) {
        g_Log.SetOrigin(kCompressOrigin);
        g_Log.LogVerbose(u"Zlib.Compress2, error=%d.", kZMemError);
        return false;
    }
    // Goes in as the room compress2 may fill and comes back as the number of bytes it wrote.
    unsigned long outLength = bound;
    const int result =
        zlib.compress2(out.get(), &outLength, data, static_cast<unsigned long>(size), kBestCompression);
    if (result != kZOk) {
        g_Log.SetOrigin(kCompressOrigin);
        g_Log.LogVerbose(u"Zlib.Compress2, error=%d.", result);
        return false;
    }
    // The allocation is larger than the stream in it, so `length` alone says where the data ends.
    buffer = std::move(out);
    length = static_cast<std::size_t>(outLength);
    return true;
}

} // namespace zv
