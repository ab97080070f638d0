#pragma once
// The time of a document file: the local time of its host when its run
// began, to the second, as its name gives it (document/DocumentName). The
// document says nothing of the host's time zone.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/System.h"

namespace zv::reader {

// The time a name (no folder) gives; false for a name that gives none.
bool documentTime(std::u16string_view fileName, platform::LocalTime& time);

// That local time as microseconds since 1970 UTC, read in this machine's
// time zone; false when the zone has no such time.
bool documentMicroseconds(const platform::LocalTime& time, std::int64_t& microseconds);

// "yyyy-mm-dd hh:mm:ss".
std::string shownDocumentTime(const platform::LocalTime& time);

} // namespace zv::reader
