/*
 * Cuts log text into lines at CR LF and each line into its fields at the first " [", "] " and "| "
 * in turn; a line lacking one of these is kept whole as the message.
 */
#include "support/LogRecords.h"

namespace zv::test {

std::u16string LogRecord::withoutStamp() const {
    return u"[" + level + u"] " + source + u"| " + message;
}

std::vector<LogRecord> parseLogRecords(std::u16string_view text) {
    std::vector<LogRecord> records;
    while (!text.empty()) {
        const std::size_t end = text.find(u"\r\n");
        const std::u16string_view line = text.substr(0, end);
        // A last line without CR LF still gives a record, while a closing CR LF adds no empty one.
        text = end == std::u16string_view::npos ? std::u16string_view() : text.substr(end + 2);

        LogRecord r;
        // Each search starts at the previous hit, and a miss carries through, since searching from
        // npos finds nothing.
        const std::size_t open = line.find(u" [");
        const std::size_t close = line.find(u"] ", open);
        const std::size_t bar = line.find(u"| ", close);
        if (open == std::u16string_view::npos || close == std::u16string_view::npos ||
            bar == std::u16string_view::npos) {
            r.message.assign(line);
        } else {
            r.stamp.assign(line.substr(0, open));
            r.level.assign(line.substr(open + 2, close - open - 2));
            r.source.assign(line.substr(close + 2, bar - close - 2));
            r.message.assign(line.substr(bar + 2));
        }
        records.push_back(std::move(r));
    }
    return records;
}

} // namespace zv::test
