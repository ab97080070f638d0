#pragma once
// A literal format for the document, split at compile time into the literal
// pieces around its placeholders, so that writing it needs no scan. Only
// wide-text placeholders (%ws, %s) are taken: any other '%' does not compile.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>

namespace zv {

namespace document_detail {

template <class T>
constexpr bool isText = std::is_same_v<T, std::u16string> || std::is_same_v<T, std::u16string_view> ||
                        std::is_same_v<T, const char16_t*> || std::is_same_v<T, char16_t*>;

template <std::size_t Slots>
struct Pieces {
    std::array<std::u16string_view, Slots + 1> text{};
    bool ok = true;
};

// Plain constexpr: it runs only inside the consteval constructor below,
// where clang 14 rejects nested immediate calls.
template <std::size_t Slots>
constexpr Pieces<Slots> split(std::u16string_view format) {
    Pieces<Slots> pieces;
    std::size_t slot = 0;
    std::size_t from = 0;
    for (std::size_t at = 0; at < format.size(); ++at) {
        if (format[at] != u'%')
            continue;
        std::size_t width = 0;
        if (format.substr(at + 1, 2) == u"ws")
            width = 3;
        else if (format.substr(at + 1, 1) == u"s")
            width = 2;
        if (width == 0 || slot == Slots) {
            pieces.ok = false;
            return pieces;
        }
        pieces.text[slot++] = format.substr(from, at - from);
        from = at + width;
        at = from - 1;
    }
    pieces.ok = slot == Slots;
    pieces.text[Slots] = format.substr(from);
    return pieces;
}

// Reached only for a format that does not fit its arguments; being
// non-constexpr, it turns the mismatch into a compile error.
void formatDoesNotMatchArguments();

} // namespace document_detail

template <class... Args>
class DocumentFormat {
public:
    static constexpr std::size_t kSlots = sizeof...(Args);

    template <std::size_t N>
    consteval DocumentFormat(const char16_t (&literal)[N]) {
        const document_detail::Pieces<kSlots> split =
            document_detail::split<kSlots>(std::u16string_view(literal, N - 1));
        if (!split.ok || !(document_detail::isText<Args> && ... && true))
            document_detail::formatDoesNotMatchArguments();
        pieces_ = split.text;
    }

    // The literal text before each argument, and the text after the last.
    constexpr const std::array<std::u16string_view, kSlots + 1>& pieces() const { return pieces_; }

private:
    std::array<std::u16string_view, kSlots + 1> pieces_{};
};

// An argument as the wide formatter would print it.
inline std::u16string_view documentText(std::u16string_view text) {
    return text;
}
inline std::u16string_view documentText(const char16_t* text) {
    return text != nullptr ? std::u16string_view(text) : std::u16string_view(u"(null)");
}

} // namespace zv
