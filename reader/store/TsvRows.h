#pragma once
// Rows in ClickHouse's TabSeparated form, for INSERT ... FORMAT
// TabSeparated: fields apart by tabs, rows ended by a line feed, and in
// text the escapes that keep a value one field.

#include <cstdint>
#include <string>
#include <string_view>

namespace zv::reader::store {

class TsvRows {
public:
    // UTF-8; tab, line feed, carriage return, NUL and backslash escaped.
    void Text(std::string_view utf8);
    // The program's text, as UTF-8.
    void Text(std::u16string_view text);
    void Int(std::int64_t value);
    void UInt(std::uint64_t value);
    // Shortest text that reads back as the same double; "inf", "-inf", "nan".
    void Real(double value);
    // \N, for a Nullable column.
    void Null();
    void EndRow();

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
    void separate();

    std::string bytes_;
    std::uint64_t rows_ = 0;
    bool rowOpen_ = false;
};

} // namespace zv::reader::store
