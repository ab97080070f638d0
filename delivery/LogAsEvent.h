#pragma once
// Delivery of the finished document to the event log: compressed with zlib
// and cut into records, each with the run's figures.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "delivery/ZlibApi.h"
#include "platform/EventLog.h"
#include "settings/DumpConfig.h"

namespace zv {

// What the delivery reaches outside the process. Made with no arguments:
// the system's own zlib and event log.
struct DeliveryOutside {
    ZlibSource zlib;
    platform::EventLogSystem eventLog;
};

class LogAsEvent {
public:
    // True when every record was written and, where the event log can be
    // read, found there again; on false ErrorText holds the message. When
    // the records cannot be read back, UnconfirmedReason says why. The
    // document file is read, closed and left as it was.
    static bool LogEvent(DumpConfig& settings, const DeliveryOutside& outside);

    // The two halves of LogEvent. sendRecords leaves `source` registered on
    // success, with `recordCount` the number of records sent.
    static bool sendRecords(DumpConfig& settings, const ZlibSource& zlib, platform::EventSource& source,
                            std::uint32_t& recordCount);
    static bool confirmRecords(DumpConfig& settings, const platform::EventSource& source, std::uint32_t recordCount);

    // The zlib stream of `size` bytes at `data`, in a new buffer for the
    // caller; on false there is no buffer and the reason is in the log.
    static bool compressData(const ZlibSource& zlib, const unsigned char* data, std::size_t size,
                             std::unique_ptr<unsigned char[]>& buffer, std::size_t& length);
};

} // namespace zv
