#pragma once
// The time of a document file: the local time of its host when its run
// began, to the second, as its name gives it (document/DocumentName), and
// the host's offset from UTC, as its operating system instance gives it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "document/DocumentParser.h"
#include "platform/System.h"

namespace zv::reader {

// The time a name (no folder) gives; false for a name that gives none.
bool documentTime(std::u16string_view fileName, platform::LocalTime& time);

// The host's offset east of UTC, in minutes, learnt from the operating
// system instance as the document passes: the offset of its LocalDateTime,
// else its CurrentTimeZone.
class DocumentZone {
public:
    // Each instance of the document, in document order.
    void learn(const document::ParsedInstance& instance);
    // The operating system instance has passed: nothing later tells more.
    bool seen() const { return seen_; }
    // Nothing when the document does not tell it.
    std::optional<int> minutes() const { return minutes_; }

private:
    bool seen_ = false;
    std::optional<int> minutes_;
};

// This machine's offset east of UTC at a moment, in minutes; 0 when the
// system cannot tell.
int loaderOffset(std::int64_t microseconds);

// Seconds from 1970-01-01 00:00:00 to `time` on a clock without a zone.
std::int64_t civilSeconds(const platform::LocalTime& time);

// The moment a document's name gives and the offset it is shown with: on
// the host's clock when the document tells its offset, else on this
// machine's.
struct DocumentMoment {
    std::int64_t microseconds = 0; // since 1970 UTC
    int offsetMinutes = 0;
};
DocumentMoment documentMoment(const platform::LocalTime& time, std::optional<int> hostOffset);

} // namespace zv::reader
