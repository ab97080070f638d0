// Decoding a text file, the same on every system: the byte-order mark, the
// characters of its encoding and the text-mode rule (CR LF reads as LF) over
// the bytes that the system's readSome() brings.

#include "platform/TextFile.h"

#include <cstring>

#include "platform/Codepage.h"
#include "text/Utf.h"

namespace zv::platform {

// The destructor only calls close(), so a reader that is destroyed and one closed by hand go
// through the same steps.
TextFileReader::~TextFileReader() {
    close();
}

// Everything decoded or buffered is dropped with the file. A queued unit or a set eof_ left behind
// would leak into the next file read through this object.
void TextFileReader::close() {
    file_.reset();
    encoding_ = Encoding::Ansi;
    pos_ = 0;
    end_ = 0;
    eof_ = false;
    queued_ = 0;
}

std::size_t TextFileReader::ensure(std::size_t count) {
    while (end_ - pos_ < count && !eof_ && file_.isOpen()) {
        // The unread rest moves to the front to make room behind it. With 2 bytes left at offset
        // 4094 and 4 wanted, they move to 0 and 1 and the read fills from 2. Callers ask for at
        // most 4 bytes, so the room is never zero and a result of 0 can only mean the end.
        if (pos_ > 0) {
            std::memmove(buffer_, buffer_ + pos_, end_ - pos_);
            end_ -= pos_;
            pos_ = 0;
        }
        // A read error ends the reading as the end of the file would.
        const std::size_t n = readSome(buffer_ + end_, sizeof buffer_ - end_);
        if (n == 0)
            eof_ = true;
        else
            end_ += n;
    }
    // This can be less than `count` near the end, so callers check it before they index the
    // buffer.
    return end_ - pos_;
}

// A file shorter than three bytes is still tested for the two-byte mark. Without a match pos_
// stays put, so the bytes just looked at are decoded as text.
void TextFileReader::readByteOrderMark() {
    const std::size_t have = ensure(3);
    const auto* b = reinterpret_cast<const unsigned char*>(buffer_ + pos_);
    if (have >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
        encoding_ = Encoding::Utf8;
        pos_ += 3;
    } else if (have >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
        encoding_ = Encoding::Utf16Le;
        pos_ += 2;
    }
}

// Called only with an empty queue; it adds one unit, or two for a surrogate pair.
bool TextFileReader::decodeNext() {
    const std::size_t have = ensure(encoding_ == Encoding::Utf8 ? 4 : encoding_ == Encoding::Utf16Le ? 2 : 1);
    if (have == 0)
        return false;
    const auto* b = reinterpret_cast<const unsigned char*>(buffer_ + pos_);
    switch (encoding_) {
    case Encoding::Ansi:
        queue_[queued_++] = ansiCharacter(b[0]);
        ++pos_;
        break;
    case Encoding::Utf16Le:
        // A lone last byte is half a character.
        queue_[queued_++] = have < 2 ? u'\xFFFD' : static_cast<char16_t>(b[0] | (b[1] << 8));
        pos_ += have < 2 ? 1 : 2;
        break;
    case Encoding::Utf8: {
        const Utf8Character c = decodeUtf8(std::string_view(buffer_ + pos_, have));
        if (!c.valid) {
            queue_[queued_++] = u'\xFFFD';
        } else if (c.codePoint >= 0x10000) {
            // U+1F600 gives v = 0xF600: the upper ten bits make 0xD83D, the lower ten 0xDE00.
            const char32_t v = c.codePoint - 0x10000;
            queue_[queued_++] = static_cast<char16_t>(0xD800 + (v >> 10));
            queue_[queued_++] = static_cast<char16_t>(0xDC00 + (v & 0x3FF));
        } else {
            queue_[queued_++] = static_cast<char16_t>(c.codePoint);
        }
        pos_ += c.length;
        break;
    }
    }
    return true;
}

bool TextFileReader::take(char16_t& unit) {
    if (queued_ == 0 && !decodeNext())
        return false;
    unit = queue_[0];
    --queued_;
    for (std::size_t i = 0; i < queued_; ++i)
        queue_[i] = queue_[i + 1];
    return true;
}

bool TextFileReader::peek(char16_t& unit) {
    if (queued_ == 0 && !decodeNext())
        return false;
    unit = queue_[0];
    return true;
}

bool TextFileReader::readPiece(std::u16string& piece) {
    piece.clear();
    char16_t c = 0;
    while (piece.size() < kMaxPiece && take(c)) {
        char16_t next = 0;
        // The line feed is taken within the same step, so a CR LF counts as one unit and is never
        // split between two pieces. A carriage return before anything else stays, and the peeked
        // unit waits in the queue.
        if (c == u'\r' && peek(next) && next == u'\n') {
            take(next);
            c = u'\n';
        }
        piece.push_back(c);
        if (c == u'\n')
            break;
    }
    return !piece.empty();
}

} // namespace zv::platform
