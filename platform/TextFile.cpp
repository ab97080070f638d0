// Pieces of a text file, the same on every system: the runtime library's
// text-mode rule (CR LF reads as LF) over the bytes that fill() brings.

#include "platform/TextFile.h"

namespace zv::platform {

TextFileReader::~TextFileReader() {
    close();
}

bool TextFileReader::readPiece(std::string& piece) {
    piece.clear();
    while (piece.size() < kMaxPiece) {
        if (pos_ == end_ && !fill())
            break;
        char c = buffer_[pos_++];
        if (c == '\r') {
            // The pair may straddle two reads of the buffer.
            if (pos_ == end_)
                fill();
            if (pos_ < end_ && buffer_[pos_] == '\n') {
                ++pos_;
                c = '\n';
            }
        }
        piece.push_back(c);
        if (c == '\n')
            break;
    }
    return !piece.empty();
}

} // namespace zv::platform
