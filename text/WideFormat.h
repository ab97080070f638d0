#pragma once
// Wide printf-style formatting with the conventions of the Windows
// wide-character runtime: %s and %ws take wide text, %wc a wide character,
// %d/%ld/%x/%lu are 32-bit, %hd/%hu 16-bit, %I64d/%I64u 64-bit, and %g/%e
// print exponents with at least three digits.
//
// Formats written as literals are checked against their arguments at compile
// time (a mismatch does not compile). Formats chosen at run time go through
// wformatRuntime, where every pairing of conversion and argument has a
// defined result.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace zv {

class FormatArg {
public:
    enum class Kind : std::uint8_t { Signed, Unsigned, Real, Text, Char };

    template <class T>
        requires(std::is_integral_v<T> && std::is_signed_v<T> && !std::is_same_v<T, bool>)
    constexpr FormatArg(T v) : kind_(Kind::Signed), signed_(v) {}

    template <class T>
        requires(std::is_integral_v<T> && std::is_unsigned_v<T> && !std::is_same_v<T, bool> &&
                 !std::is_same_v<T, char16_t>)
    constexpr FormatArg(T v) : kind_(Kind::Unsigned), unsigned_(v) {}

    constexpr FormatArg(char16_t c) : kind_(Kind::Char), char_(c) {}
    constexpr FormatArg(float v) : kind_(Kind::Real), real_(static_cast<double>(v)) {}
    constexpr FormatArg(double v) : kind_(Kind::Real), real_(v) {}
    constexpr FormatArg(std::u16string_view v) : kind_(Kind::Text), text_(v) {}
    constexpr FormatArg(const std::u16string& v) : kind_(Kind::Text), text_(v) {}
    constexpr FormatArg(const char16_t* v)
        : kind_(Kind::Text), text_(v ? std::u16string_view(v) : std::u16string_view(u"(null)")) {}

    FormatArg(bool) = delete;

    constexpr Kind kind() const { return kind_; }
    std::int64_t asSigned() const;
    std::uint64_t asUnsigned() const;
    double asReal() const;
    char16_t asChar() const;
    std::u16string_view asText() const;

private:
    Kind kind_;
    union {
        std::int64_t signed_;
        std::uint64_t unsigned_;
        double real_;
        char16_t char_;
    };
    std::u16string_view text_;
};

// Appends fmt formatted with args to out. Never reads past args: a
// conversion without an argument produces nothing.
void wformatRuntime(std::u16string& out, std::u16string_view fmt, std::span<const FormatArg> args);

namespace format_detail {

enum class Want : std::uint8_t { Int32, Int64, Char, Text, Real };

// Plain constexpr rather than consteval: they run only inside the consteval
// constructor below, and clang 14 rejects nested immediate calls there.
template <class T>
constexpr bool accepts(Want want) {
    using U = std::remove_cvref_t<T>;
    constexpr bool isText = std::is_convertible_v<const U&, std::u16string_view> ||
                            std::is_same_v<std::decay_t<U>, const char16_t*> ||
                            std::is_same_v<std::decay_t<U>, char16_t*>;
    constexpr bool isInt = std::is_integral_v<U> && !std::is_same_v<U, bool>;
    switch (want) {
    case Want::Int32:
        return isInt && sizeof(U) <= 4;
    case Want::Int64:
        return isInt;
    case Want::Char:
        return isInt && sizeof(U) <= 4;
    case Want::Text:
        return isText;
    case Want::Real:
        return std::is_floating_point_v<U>;
    }
    return false;
}

struct Parsed {
    std::array<Want, 32> wants{};
    std::size_t count = 0;
    bool ok = true;
};

constexpr Parsed parse(std::u16string_view f) {
    Parsed p;
    auto push = [&p](Want w) {
        if (p.count == p.wants.size()) {
            p.ok = false;
            return;
        }
        p.wants[p.count++] = w;
    };
    for (std::size_t i = 0; i < f.size(); ++i) {
        if (f[i] != u'%')
            continue;
        ++i;
        if (i < f.size() && f[i] == u'%')
            continue;
        while (i < f.size() && (f[i] == u'-' || f[i] == u'+' || f[i] == u' ' || f[i] == u'#' || f[i] == u'0'))
            ++i;
        if (i < f.size() && f[i] == u'*') {
            push(Want::Int32);
            ++i;
        }
        while (i < f.size() && f[i] >= u'0' && f[i] <= u'9')
            ++i;
        if (i < f.size() && f[i] == u'.') {
            ++i;
            if (i < f.size() && f[i] == u'*') {
                push(Want::Int32);
                ++i;
            }
            while (i < f.size() && f[i] >= u'0' && f[i] <= u'9')
                ++i;
        }
        bool wide64 = false;
        if (f.substr(i, 3) == u"I64") {
            wide64 = true;
            i += 3;
        } else if (i < f.size() && (f[i] == u'h' || f[i] == u'l' || f[i] == u'w')) {
            ++i;
        }
        if (i >= f.size()) {
            p.ok = false;
            break;
        }
        switch (f[i]) {
        case u'd':
        case u'i':
        case u'u':
        case u'x':
        case u'X':
            push(wide64 ? Want::Int64 : Want::Int32);
            break;
        case u'c':
            push(Want::Char);
            break;
        case u's':
            push(Want::Text);
            break;
        case u'f':
        case u'g':
        case u'e':
            push(Want::Real);
            break;
        default:
            p.ok = false;
            break;
        }
    }
    return p;
}

// Reached only when a literal format does not fit its arguments; being
// non-constexpr, it turns the mismatch into a compile error.
void formatDoesNotMatchArguments();

} // namespace format_detail

template <class... Args>
class FormatString {
public:
    template <std::size_t N>
    consteval FormatString(const char16_t (&literal)[N]) : text_(literal, N - 1) {
        constexpr std::size_t argCount = sizeof...(Args);
        const format_detail::Parsed p = format_detail::parse(text_);
        if (!p.ok || p.count != argCount)
            format_detail::formatDoesNotMatchArguments();
        std::size_t i = 0;
        const bool fits = ((format_detail::accepts<Args>(p.wants[i++])) && ... && true);
        if (!fits)
            format_detail::formatDoesNotMatchArguments();
    }

    constexpr std::u16string_view text() const { return text_; }

private:
    std::u16string_view text_;
};

template <class... Args>
void wformatAppend(std::u16string& out, FormatString<std::type_identity_t<Args>...> fmt, const Args&... args) {
    const std::array<FormatArg, sizeof...(Args)> packed{FormatArg(args)...};
    wformatRuntime(out, fmt.text(), packed);
}

template <class... Args>
std::u16string wformat(FormatString<std::type_identity_t<Args>...> fmt, const Args&... args) {
    std::u16string out;
    const std::array<FormatArg, sizeof...(Args)> packed{FormatArg(args)...};
    wformatRuntime(out, fmt.text(), packed);
    return out;
}

} // namespace zv
