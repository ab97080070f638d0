/*
 * Walks the stream through a state machine that keeps its place between calls, so a piece may
 * break off anywhere, even inside a length. endName decides whether a field is stored, keep
 * appends its bytes up to the limit, and endField files the value in the entry that endEntry hands
 * to the sink. The first problem stops the parser for good, and offset_, which moves on with the
 * bytes consumed, tells where it lies.
 */
#include "reader/source/ExportStream.h"

#include <cstring>

#include "reader/common/Decimal.h"

namespace zv::reader {

namespace {

constexpr std::size_t kLongestName = 255;

bool nameCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

} // namespace

void ExportStreamParser::fail(const char* what) {
    if (problem_.empty())
        problem_ = std::string(what) + " at byte " + std::to_string(offset_);
}

void ExportStreamParser::endName(bool binary) {
    if (name_.empty())
        return fail("a field without a name");
    // A field already set in this entry is read past like one that is not kept, so the first of
    // repeated values stays.
    const std::optional<Field> field = keptField(name_);
    keeping_ = field.has_value() && !entry_.get(*field).has_value();
    value_.clear();
    inEntry_ = true;
    state_ = binary ? State::Length : State::Text;
    lengthHave_ = 0;
}

void ExportStreamParser::keep(std::string_view bytes) {
    if (!keeping_)
        return;
    // value_ never outgrows kFieldLimit, so this cannot wrap. The excess is dropped and the entry
    // marked as cut, while the parser still reads on to the field's end.
    const std::size_t room = kFieldLimit - value_.size();
    if (bytes.size() > room) {
        entry_.cut = true;
        bytes = bytes.substr(0, room);
    }
    value_.append(bytes);
}

void ExportStreamParser::endField() {
    if (keeping_) {
        const Field field = *keptField(name_);
        if (field == Field::Realtime) {
            std::uint64_t usec = 0;
            // A time that does not parse leaves entry_.realtime as it was; the text is stored
            // either way.
            if (parseDecimal(value_, 19, usec))
                entry_.realtime = usec;
        }
        entry_.set(field, value_);
    }
    keeping_ = false;
    name_.clear();
    value_.clear();
    state_ = State::LineStart;
}

void ExportStreamParser::endEntry() {
    // inEntry_ is set by any field, kept or not: an entry of unkept fields alone is still handed
    // on, while a second empty line in a row hands on nothing.
    if (inEntry_ && sink_)
        sink_(entry_);
    entry_.clear();
    inEntry_ = false;
}

bool ExportStreamParser::feed(std::string_view bytes) {
    std::size_t at = 0;
    while (at < bytes.size() && problem_.empty()) {
        switch (state_) {
        case State::LineStart:
            if (bytes[at] == '\n') {
                endEntry();
                ++at;
                ++offset_;
                break;
            }
            state_ = State::Name;
            [[fallthrough]];
        case State::Name: {
            const char c = bytes[at];
            if (c == '=' || c == '\n') {
                ++at;
                ++offset_;
                endName(c == '\n');
            } else if (!nameCharacter(c)) {
                fail("a field name with a byte that no name has");
            } else if (name_.size() == kLongestName) {
                fail("a field name that is too long");
            } else {
                name_.push_back(c);
                ++at;
                ++offset_;
            }
            break;
        }
        case State::Text: {
            // Without a line feed in this piece, the rest of it is kept and the state stays Text,
            // so the value goes on with the next piece.
            const void* found = std::memchr(bytes.data() + at, '\n', bytes.size() - at);
            const std::size_t end = found ? static_cast<std::size_t>(static_cast<const char*>(found) - bytes.data())
                                          : bytes.size();
            keep(bytes.substr(at, end - at));
            offset_ += end - at;
            at = end;
            if (found) {
                ++at;
                ++offset_;
                endField();
            }
            break;
        }
        case State::Length:
            lengthBytes_[lengthHave_++] = static_cast<unsigned char>(bytes[at]);
            ++at;
            ++offset_;
            if (lengthHave_ == sizeof lengthBytes_) {
                remaining_ = 0;
                // The last byte read is the highest: 05 01 and six zeros give 0x0105, or 261.
                for (std::size_t i = sizeof lengthBytes_; i-- > 0;)
                    remaining_ = (remaining_ << 8) | lengthBytes_[i];
                state_ = remaining_ == 0 ? State::BinaryEnd : State::Binary;
            }
            break;
        case State::Binary: {
            const std::size_t left = bytes.size() - at;
            // Compared in 64 bits before narrowing, so a length beyond size_t is still counted
            // down piece by piece.
            const std::size_t take = remaining_ < left ? static_cast<std::size_t>(remaining_) : left;
            keep(bytes.substr(at, take));
            at += take;
            offset_ += take;
            remaining_ -= take;
            if (remaining_ == 0)
                state_ = State::BinaryEnd;
            break;
        }
        case State::BinaryEnd:
            if (bytes[at] != '\n')
                return fail("a binary field not followed by a line feed"), false;
            ++at;
            ++offset_;
            endField();
            break;
        }
    }
    return problem_.empty();
}

bool ExportStreamParser::finish() {
    if (!problem_.empty())
        return false;
    // inEntry_ catches a stream that stops after a complete field but before the empty line, where
    // the state alone looks finished.
    if (state_ != State::LineStart || inEntry_) {
        fail("the stream ends inside an entry");
        return false;
    }
    return true;
}

} // namespace zv::reader
