#pragma once
// The offsets from UTC that a local time of this machine's zone may carry,
// as the system's zone rules say (those of TZ, or /etc/localtime): one
// offset in most hours, two in the hour repeated when the clocks go back,
// none in the hour skipped when they go forward.
// Linux only (the reader): a POSIX half, no Windows one.

#include <cstdint>

#include "platform/System.h"

namespace zv::platform {

struct ZoneOffsets {
    int count = 0;
    // Seconds east of UTC, the earlier instant first (the offset before
    // the clocks went back).
    std::int32_t offsets[2] = {0, 0};
    // In force just before the local time: what a skipped time is read with.
    std::int32_t before = 0;
};

// Milliseconds ignored; false when the date itself does not exist.
bool zoneOffsetsOf(const LocalTime& time, ZoneOffsets& found);

} // namespace zv::platform
