/*
 * Gathers the report in one buffer and sends it on in blocks. JSON lines enter the buffer as
 * changes come, text only when its pair ends. Each pair needs begin before add and end, which read
 * the snapshots through the pointers begin stored, and finish must come last to send what is left.
 */
#include "reader/drift/ReportWriter.h"

#include <algorithm>

#include "platform/Console.h"
#include "platform/StandardStreams.h"
#include "reader/drift/ChangeJson.h"
#include "reader/common/ExitCodes.h"
#include "text/Utf.h"

namespace zv::reader::drift {

namespace {

constexpr std::size_t kFlushAt = 1 << 16;

} // namespace

void ReportWriter::begin(const Snapshot& before, const Snapshot& after) {
    before_ = &before;
    after_ = &after;
    text_ = TextReport();
}

void ReportWriter::add(const Change& change) {
    if (json_)
        write(changeJson(change, *before_, *after_) + "\n");
    else
        text_.add(change);
}

void ReportWriter::end() {
    if (!json_)
        write((pairs_ > 0 ? "\n" : "") + text_.render(*before_, *after_));
    ++pairs_;
    text_ = TextReport();
    before_ = after_ = nullptr;
}

void ReportWriter::write(const std::string& text) {
    pending_ += text;
    if (pending_.size() >= kFlushAt)
        flush();
}

void ReportWriter::flush() {
    // After one failed write nothing more is sent and the message is not repeated, but the buffer
    // is still emptied below so that it cannot grow.
    if (!pending_.empty() && !failed_ && platform::writeStandardOutput(pending_) != 0) {
        failed_ = true;
        platform::writeConsole(u"ZvTarnwickRead: cannot write standard output\n");
    }
    pending_.clear();
}

int ReportWriter::finish(int code) {
    flush();
    return failed_ ? std::max(code, kDiffUnreadable) : code;
}

} // namespace zv::reader::drift
