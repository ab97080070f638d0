/*
 * Builds one JSON line per property and holds a snapshot's lines until end says whether to write
 * or drop them. Text shared by many lines is built once: per snapshot in head_, per instance in
 * instance_, per property in named_.
 */
#include "reader/commands/RowsOutput.h"

#include "platform/StandardStreams.h"
#include "reader/common/JsonText.h"
#include "reader/common/Shown.h"

namespace zv::reader {

void RowsOutput::begin(const RowContext& c) {
    // The object is left open here; instance adds the remaining members and the closing brace.
    head_ = "{\"host\":";
    appendJsonString(head_, c.host);
    head_ += ",\"machine_id\":";
    appendJsonString(head_, c.machineId);
    head_ += ",\"run_id\":";
    appendJsonString(head_, c.runId);
    head_ += ",\"taken_at\":\"" + utcMicroseconds(c.takenAt) + "\"";
    head_ += ",\"taken_local\":\"" + offsetTime(c.takenAt, c.utcOffsetMinutes) + "\"";
    held_.clear();
    heldError_ = 0;
}

// Reuses the text last made at this position if name and type still match. Empty json marks a slot
// not yet filled, which an empty name and type would otherwise match. The reference holds only
// until a later call grows named_.
const std::string& RowsOutput::namedJson(const document::ParsedProperty& p, std::size_t place) {
    if (place >= named_.size())
        named_.resize(place + 1);
    Named& named = named_[place];
    if (named.json.empty() || named.name != p.name || named.type != p.type) {
        named.name = p.name;
        named.type = p.type;
        named.json = ",\"property\":";
        appendJsonString(named.json, p.name);
        named.json += ",\"type\":";
        appendJsonString(named.json, p.type);
    }
    return named.json;
}

void RowsOutput::instance(const document::ParsedInstance& instance) {
    // After a failed spill the snapshot's remaining instances are skipped, and end returns the
    // error.
    if (heldError_ != 0)
        return;
    instance_ = head_;
    instance_ += ",\"class\":";
    appendJsonString(instance_, instance.className);
    instance_ += ",\"path\":";
    appendJsonString(instance_, instance.path);
    std::string& out = held_.text();
    for (std::size_t i = 0; i < instance.properties.size(); ++i) {
        const document::ParsedProperty& p = instance.properties[i];
        out += instance_;
        out += namedJson(p, i);
        if (p.array)
            out += ",\"array\":true";
        values::readTypedValue(p, value_);
        out += ",\"value\":";
        values::appendJsonValue(out, value_, values::TimeAs::Microseconds);
        if (value_.kind == values::ValueKind::DateTime || value_.kind == values::ValueKind::Interval) {
            out += ",\"text\":";
            appendJsonString(out, value_.text);
        }
        out += "}\n";
    }
    heldError_ = held_.spill();
}

std::uint32_t RowsOutput::end(bool write) {
    std::uint32_t heldError = heldError_;
    if (write && heldError == 0 && writeError_ == 0) {
        // The callback's write error also stops the hand-out, so the result counts as a scratch
        // file error only while writeError_ is zero. writeError_ is not reset, so later snapshots
        // write nothing.
        const std::uint32_t error = held_.handOut([&](std::string_view rows) {
            writeError_ = platform::writeStandardOutput(rows);
            return writeError_;
        });
        if (writeError_ == 0)
            heldError = error;
    }
    held_.clear();
    heldError_ = 0;
    return heldError;
}

} // namespace zv::reader
