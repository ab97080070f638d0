#pragma once
// The lines of the diagnostic log from its bytes: UTF-16 code units, two
// bytes each, little-endian; a record ends in CR LF, and a message that
// holds line breaks spreads over more lines of the file.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zv::reader {

// What one line may hold of the log's bytes; a longer one keeps its start
// and counts the rest, so that a file of any kind reads in bounded memory.
inline constexpr std::size_t kLogLineLimit = 1 << 20;

class LogLineSink {
public:
    // `leftOut`: bytes of the log past kLogLineLimit not kept. False stops.
    virtual bool line(std::u16string_view text, std::uint64_t leftOut) = 0;

protected:
    ~LogLineSink() = default;
};

class LogLines {
public:
    explicit LogLines(LogLineSink& sink) : sink_(sink) {}

    // A file begins: a byte-order mark at its start is no part of a line.
    void startFile();
    // Hands the sink every line that has its line end; the rest is held
    // for the bytes that follow. False when the sink stopped.
    bool feed(std::string_view bytes);
    // Whether a line without its end is held.
    bool holdsPart() const { return !line_.empty() || leftOut_ != 0 || haveOddByte_; }
    // The file ends: what is held is a line, a lone last byte U+FFFD.
    bool finishFile();

private:
    bool unit(char16_t c);
    bool endLine();

    LogLineSink& sink_;
    std::u16string line_;
    std::uint64_t leftOut_ = 0;
    bool cutCr_ = false; // the last unit left out was a CR
    bool atFileStart_ = true;
    bool haveOddByte_ = false;
    unsigned char oddByte_ = 0;
};

} // namespace zv::reader
