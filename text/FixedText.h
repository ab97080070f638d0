#pragma once
// A wide text given as a template argument, for what the compiler checks or
// prepares once: the document's markup, the property names of a live class.

#include <cstddef>
#include <string_view>

namespace zv {

template <std::size_t N>
struct FixedText {
    consteval FixedText(const char16_t (&literal)[N]) {
        for (std::size_t i = 0; i < N; ++i)
            text[i] = literal[i];
    }
    constexpr std::u16string_view view() const { return std::u16string_view(text, N - 1); }

    char16_t text[N]{};
};

} // namespace zv
