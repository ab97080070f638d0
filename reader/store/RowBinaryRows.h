#pragma once
// Rows in ClickHouse's RowBinary form, for INSERT ... FORMAT RowBinary:
// each value in the column's own binary form, in column order, nothing
// between them. Less for the server to read than text (see
// scripts/bench-load-clickhouse.sh), and nothing to escape.

#include <cstdint>
#include <string>
#include <string_view>

namespace zv::reader::store {

class RowBinaryRows {
public:
    // String: its length as a LEB128 number, then its bytes.
    void Text(std::string_view bytes);
    // The program's text, as UTF-8.
    void Text(std::u16string_view text);
    void Int(std::int64_t value);   // Int64, little-endian
    void UInt(std::uint64_t value); // UInt64
    void Real(double value);        // Float64
    void Flag(bool value);          // UInt8, 0 or 1
    // A Nullable column: Null() alone, or Present() before the value.
    void Null();
    void Present();
    // Columns already in RowBinary form.
    void Raw(std::string_view bytes) { bytes_.append(bytes); }
    void EndRow() { ++rows_; }

    const std::string& Bytes() const { return bytes_; }
    std::size_t Size() const { return bytes_.size(); }
    std::uint64_t Rows() const { return rows_; }
    void Clear();
    // The bytes, handed over; the rows start anew.
    std::string Take();

    // Where the rows stood, to go back there.
    struct Mark {
        std::size_t bytes = 0;
        std::uint64_t rows = 0;
    };
    Mark Here() const { return {bytes_.size(), rows_}; }
    void Truncate(Mark mark);

private:
    void little(std::uint64_t value);

    std::string bytes_;
    std::string utf8_;
    std::uint64_t rows_ = 0;
};

} // namespace zv::reader::store
