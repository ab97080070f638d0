/*
 * Joins bytes, low byte first, into UTF-16 units and the units into lines for the sink, even where
 * a call splits a unit. What lies past kLogLineLimit is counted in leftOut_, not stored. startFile
 * comes before each file and finishFile after it, and a false from the sink goes straight back to
 * the caller.
 */
#include "reader/source/LogLines.h"

namespace zv::reader {

void LogLines::startFile() {
    atFileStart_ = true;
    haveOddByte_ = false;
}

bool LogLines::feed(std::string_view bytes) {
    std::size_t i = 0;
    if (haveOddByte_ && !bytes.empty()) {
        haveOddByte_ = false;
        if (!unit(static_cast<char16_t>(oddByte_ | (static_cast<unsigned char>(bytes[0]) << 8))))
            return false;
        i = 1;
    }
    for (; i + 1 < bytes.size(); i += 2) {
        const auto low = static_cast<unsigned char>(bytes[i]);
        const auto high = static_cast<unsigned char>(bytes[i + 1]);
        if (!unit(static_cast<char16_t>(low | (high << 8))))
            return false;
    }
    if (i < bytes.size()) {
        oddByte_ = static_cast<unsigned char>(bytes[i]);
        haveOddByte_ = true;
    }
    return true;
}

bool LogLines::unit(char16_t c) {
    if (atFileStart_) {
        atFileStart_ = false;
        if (c == u'\xFEFF')
            return true;
    }
    if (c == u'\n') {
        // CR LF ends a record; a lone LF a line of a message.
        if (cutCr_)
            leftOut_ -= 2;
        else if (leftOut_ == 0 && !line_.empty() && line_.back() == u'\r')
            line_.pop_back();
        return endLine();
    }
    cutCr_ = false;
    if (line_.size() * 2 < kLogLineLimit) {
        line_.push_back(c);
    } else {
        leftOut_ += 2;
        // A CR past the limit is counted at first; an LF right after it takes those two bytes off
        // again.
        cutCr_ = c == u'\r';
    }
    return true;
}

bool LogLines::endLine() {
    const bool more = sink_.line(line_, leftOut_);
    line_.clear();
    leftOut_ = 0;
    cutCr_ = false;
    return more;
}

bool LogLines::finishFile() {
    if (haveOddByte_) {
        haveOddByte_ = false;
        // Half a unit at the end of the file is shown as U+FFFD.
        if (!unit(u'\xFFFD'))
            return false;
    }
    // A file that ends with a line feed leaves nothing over, so no empty line is added.
    if (line_.empty() && leftOut_ == 0)
        return true;
    return endLine();
}

} // namespace zv::reader
