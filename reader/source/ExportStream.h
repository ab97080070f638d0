#pragma once
// The journal's export format read as a stream, in pieces of any size:
// "NAME=value" lines, or NAME, a line feed, a 64-bit little-endian length,
// the bytes and a line feed; an empty line ends an entry. Only the fields
// the reader keeps are stored, each up to kFieldLimit bytes, so memory
// stays bounded whatever the stream holds.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "reader/source/SourceEntry.h"

namespace zv::reader {

class ExportStreamParser {
public:
    using EntrySink = std::function<void(const SourceEntry&)>;

    explicit ExportStreamParser(EntrySink sink) : sink_(std::move(sink)) {}

    // False once the stream is malformed; later input is ignored.
    bool feed(std::string_view bytes);
    // True when the stream ended between entries.
    bool finish();
    // What is wrong, with the byte offset; empty while nothing is.
    const std::string& problem() const { return problem_; }

private:
    enum class State { LineStart, Name, Text, Length, Binary, BinaryEnd };

    void fail(const char* what);
    void endName(bool binary);
    void keep(std::string_view bytes);
    void endField();
    void endEntry();

    EntrySink sink_;
    State state_ = State::LineStart;
    std::string name_;
    std::string value_;
    bool keeping_ = false;
    bool inEntry_ = false;
    unsigned char lengthBytes_[8] = {};
    std::size_t lengthHave_ = 0;
    std::uint64_t remaining_ = 0;
    std::uint64_t offset_ = 0;
    SourceEntry entry_;
    std::string problem_;
};

} // namespace zv::reader
