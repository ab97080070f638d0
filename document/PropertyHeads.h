#pragma once
// The opening lines of the last instance's properties, as they went into
// the document. The instances of a class come with the same names and
// types in the same order, so that a line is mostly copied rather than
// encoded again.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Wmi.h"

namespace zv {

class PropertyHeads {
public:
    // The first property of the next instance comes next.
    void restart() { next_ = 0; }

    // The bytes of the next property's opening line when the property in
    // this place last time had the same name and type; empty otherwise.
    // Moves on to the next place either way.
    std::string_view next(std::u16string_view name, CIMTYPE type) {
        current_ = next_++;
        if (current_ >= heads_.size())
            return {};
        const Head& head = heads_[current_];
        if (head.type != type || head.name.size() != name.size() || !same(head.name.data(), name.data(), name.size()))
            return {};
        return head.bytes;
    }

    // The line written for the property that next() last missed.
    void keep(std::u16string_view name, CIMTYPE type, std::string_view bytes) {
        if (current_ >= heads_.size())
            heads_.resize(current_ + 1);
        Head& head = heads_[current_];
        head.name.assign(name);
        head.type = type;
        head.bytes.assign(bytes);
    }

private:
    // Names are short: compared in place, four units at a time.
    static bool same(const char16_t* a, const char16_t* b, std::size_t count) {
        std::size_t i = 0;
        for (; count - i >= 4; i += 4) {
            std::uint64_t x;
            std::uint64_t y;
            std::memcpy(&x, a + i, sizeof x);
            std::memcpy(&y, b + i, sizeof y);
            if (x != y)
                return false;
        }
        for (; i < count; ++i)
            if (a[i] != b[i])
                return false;
        return true;
    }

    struct Head {
        std::u16string name;
        CIMTYPE type = 0;
        std::string bytes;
    };
    std::vector<Head> heads_;
    std::size_t next_ = 0;
    std::size_t current_ = 0;
};

} // namespace zv
