/*
 * Turns snapshots into JSON lines, one for each property of an instance. begin() builds the
 * opening fields that a snapshot's lines share, and instance() copies them in front of each
 * property, so begin() has to come before the instances of its snapshot. Lines gather in one
 * buffer that goes to standard output once it holds 1 MiB, and the caller's last flush() writes
 * what is left.
 */
#include "reader/rows/RowsOutput.h"

#include <cstdio>

#include "platform/StandardStreams.h"
#include "reader/CivilDays.h"
#include "text/Utf.h"

namespace zv::reader::rows {

namespace {

constexpr std::size_t kFlushAt = 1 << 20;
constexpr std::int64_t kMicrosPerDay = 86400000000;

} // namespace

std::string utcMicroseconds(std::int64_t microseconds) {
    std::int64_t days = microseconds / kMicrosPerDay;
    std::int64_t rest = microseconds % kMicrosPerDay;
    // Division rounds toward zero, so a time before 1970 leaves a negative rest and a day one too
    // high: -1 gives day 0 and rest -1, which become day -1 and 23:59:59.999999.
    if (rest < 0) {
        rest += kMicrosPerDay;
        --days;
    }
    std::int64_t year = 0;
    unsigned month = 0;
    unsigned day = 0;
    civilFromDays(days, year, month, day);
    const std::int64_t seconds = rest / 1000000;
    char text[48];
    std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02lld:%02lld:%02lld.%06lldZ", static_cast<long long>(year),
                  month, day, static_cast<long long>(seconds / 3600), static_cast<long long>(seconds / 60 % 60),
                  static_cast<long long>(seconds % 60), static_cast<long long>(rest % 1000000));
    return text;
}

void RowsOutput::begin(const RowContext& c) {
    head_ = "{\"host\":";
    appendJsonString(head_, c.host);
    head_ += ",\"machine_id\":";
    appendJsonString(head_, c.machineId);
    head_ += ",\"run_id\":";
    appendJsonString(head_, c.runId);
    head_ += ",\"taken_at\":\"" + utcMicroseconds(c.takenAt) + "\"";
}

void RowsOutput::instance(const document::ParsedInstance& instance) {
    for (const document::ParsedProperty& p : instance.properties) {
        buffer_ += head_;
        buffer_ += ",\"class\":";
        appendJsonString(buffer_, instance.className);
        buffer_ += ",\"path\":";
        appendJsonString(buffer_, instance.path);
        buffer_ += ",\"property\":";
        appendJsonString(buffer_, p.name);
        buffer_ += ",\"type\":";
        appendJsonString(buffer_, p.type);
        if (p.array)
            buffer_ += ",\"array\":true";
        readTypedValue(p, value_);
        buffer_ += ",\"value\":";
        appendJsonValue(buffer_, value_);
        if (value_.kind == ValueKind::DateTime || value_.kind == ValueKind::Interval) {
            buffer_ += ",\"text\":";
            appendJsonString(buffer_, value_.text);
        }
        buffer_ += "}\n";
    }
    if (buffer_.size() >= kFlushAt)
        flush();
}

// The first error sticks: later buffers are dropped unwritten, and each later call returns the
// same code.
std::uint32_t RowsOutput::flush() {
    if (!buffer_.empty() && error_ == 0)
        error_ = platform::writeStandardOutput(buffer_);
    buffer_.clear();
    return error_;
}

} // namespace zv::reader::rows
