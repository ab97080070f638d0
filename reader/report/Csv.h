#pragma once
// A CSV file (RFC 4180, CR LF line ends, UTF-8), each field through the
// one CSV escaper.

#include <cstdint>
#include <string>
#include <string_view>

namespace zv::reader::report {

class Csv {
public:
    Csv& field(std::string_view text);
    Csv& number(std::int64_t n) { return field(std::to_string(n)); }
    void endRow() {
        out_ += "\r\n";
        first_ = true;
    }
    const std::string& str() const { return out_; }

private:
    std::string out_;
    bool first_ = true;
};

} // namespace zv::reader::report
