#pragma once
// A TabSeparated answer of ClickHouse read line by line, each field with
// its escapes undone and \N as NULL.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zv::reader::store {

class TsvAnswer {
public:
    explicit TsvAnswer(std::string_view text) : rest_(text) {}

    // The next line; false at the end.
    bool Next();
    std::size_t Count() const { return fields_.size(); }
    // An absent field reads as NULL.
    bool IsNull(std::size_t at) const { return at >= fields_.size() || nulls_[at]; }
    std::string_view Text(std::size_t at) const;
    std::int64_t Int(std::size_t at) const;
    double Real(std::size_t at) const;

private:
    std::string_view rest_;
    std::vector<std::string> fields_;
    std::vector<bool> nulls_;
};

} // namespace zv::reader::store
