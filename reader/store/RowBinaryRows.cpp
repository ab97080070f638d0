/*
 * Appends values to one growing byte string, each in its binary form; row ends leave no bytes and
 * are only counted. A mark holds both size and count, so that a row begun can be taken back whole.
 */
#include "reader/store/RowBinaryRows.h"

#include <cstring>
#include <utility>

#include "text/Utf.h"

namespace zv::reader::store {

void RowBinaryRows::little(std::uint64_t value) {
    char out[8];
    // Shifting gives the same order on any processor: 258 becomes 2, 1 and six zeros.
    for (int i = 0; i < 8; ++i) {
        out[i] = static_cast<char>(value >> (8 * i));
    }
    const std::size_t at = bytes_.size();
    bytes_.resize(at + 8);
    std::memcpy(bytes_.data() + at, out, 8);
}

void RowBinaryRows::Text(std::string_view bytes) {
    std::uint64_t length = bytes.size();
    // Seven bits at a time, lowest first, the high bit meaning more follow: 300 becomes AC 02.
    // Length 0 still writes one byte.
    do {
        const auto low = static_cast<unsigned char>(length & 0x7f);
        length >>= 7;
        bytes_ += static_cast<char>(length != 0 ? low | 0x80 : low);
    } while (length != 0);
    bytes_.append(bytes);
}

void RowBinaryRows::Text(std::u16string_view text) {
    utf8_.clear();
    appendUtf8(utf8_, text);
    Text(std::string_view(utf8_));
}

void RowBinaryRows::Int(std::int64_t value) {
    little(static_cast<std::uint64_t>(value));
}

void RowBinaryRows::UInt(std::uint64_t value) {
    little(value);
}

void RowBinaryRows::Real(double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    little(bits);
}

void RowBinaryRows::Flag(bool value) {
    bytes_ += static_cast<char>(value ? 1 : 0);
}

void RowBinaryRows::Null() {
    bytes_ += static_cast<char>(1);
}

void RowBinaryRows::Present() {
    bytes_ += static_cast<char>(0);
}

void RowBinaryRows::Clear() {
    bytes_.clear();
    rows_ = 0;
}

std::string RowBinaryRows::Take() {
    std::string taken = std::move(bytes_);
    // A moved-from string has no set contents, so it is emptied explicitly.
    Clear();
    return taken;
}

void RowBinaryRows::Truncate(Mark mark) {
    // A mark past the present end, as after Clear, changes nothing.
    if (mark.bytes <= bytes_.size()) {
        bytes_.resize(mark.bytes);
        rows_ = mark.rows;
    }
}

} // namespace zv::reader::store
