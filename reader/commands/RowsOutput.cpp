#include "reader/commands/RowsOutput.h"

#include "reader/common/JsonText.h"
#include "reader/common/Shown.h"

#include <cstdio>

#include "platform/StandardStreams.h"
#include "text/CivilDays.h"
#include "text/Utf.h"

namespace zv::reader {

namespace {

constexpr std::size_t kFlushAt = 1 << 20;
constexpr std::int64_t kMicrosPerDay = 86400000000;

} // namespace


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
        values::readTypedValue(p, value_);
        buffer_ += ",\"value\":";
        values::appendJsonValue(buffer_, value_, values::TimeAs::Microseconds);
        if (value_.kind == values::ValueKind::DateTime || value_.kind == values::ValueKind::Interval) {
            buffer_ += ",\"text\":";
            appendJsonString(buffer_, value_.text);
        }
        buffer_ += "}\n";
    }
    if (buffer_.size() >= kFlushAt)
        flush();
}

std::uint32_t RowsOutput::flush() {
    if (!buffer_.empty() && error_ == 0)
        error_ = platform::writeStandardOutput(buffer_);
    buffer_.clear();
    return error_;
}

} // namespace zv::reader
