/*
 * Expands printf-style UTF-16 format strings at run time and appends the result to the caller's
 * string. wformatRuntime scans the format, collects the flags, width, precision and length of a
 * conversion into a Conversion, and hands it with the next argument to the integer, text or real
 * emitter. The emitters read the argument through the FormatArg accessors, which convert from
 * whichever kind is stored. Numbers are first written as ASCII into a stack buffer, then
 * emitNumber settles sign and padding.
 */
#include "text/WideFormat.h"

#include <charconv>
#include <cmath>

namespace zv {

std::int64_t FormatArg::asSigned() const {
    switch (kind_) {
    case Kind::Signed:
        return signed_;
    case Kind::Unsigned:
        return static_cast<std::int64_t>(unsigned_);
    case Kind::Char:
        return char_;
    case Kind::Real:
        // Casting a double outside the 64-bit range is undefined behaviour, so NaN, infinities and
        // magnitudes from 9.2e18 up, just short of 2^63, become 0. The cast drops the fraction:
        // -2.7 gives -2.
        if (std::isfinite(real_) && std::fabs(real_) < 9.2e18)
            return static_cast<std::int64_t>(real_);
        return 0;
    case Kind::Text:
        return 0;
    }
    return 0;
}

// Goes through asSigned, so a negative number arrives as its two's complement bits: -1 becomes
// 0xFFFFFFFFFFFFFFFF, which emitInteger then cuts to the conversion's size.
std::uint64_t FormatArg::asUnsigned() const {
    return static_cast<std::uint64_t>(asSigned());
}

double FormatArg::asReal() const {
    switch (kind_) {
    case Kind::Signed:
        return static_cast<double>(signed_);
    case Kind::Unsigned:
        return static_cast<double>(unsigned_);
    case Kind::Char:
        return char_;
    case Kind::Real:
        return real_;
    case Kind::Text:
        return 0.0;
    }
    return 0.0;
}

char16_t FormatArg::asChar() const {
    return kind_ == Kind::Text ? char16_t{0} : static_cast<char16_t>(asUnsigned() & 0xFFFFu);
}

std::u16string_view FormatArg::asText() const {
    return kind_ == Kind::Text ? text_ : std::u16string_view();
}

namespace {

struct Conversion {
    bool left = false;
    bool zero = false;
    bool plus = false;
    bool space = false;
    int width = 0;
    // -1 means no precision was given, which differs from 0: %.0s writes nothing, while %s writes
    // the whole text.
    int precision = -1;
    enum class Length { None, Short, Long, Wide, Int64 } length = Length::None;
    char16_t conversion = 0;
};

void appendAscii(std::u16string& out, std::string_view s) {
    for (char c : s)
        out.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
}

void pad(std::u16string& out, std::size_t n, char16_t c) {
    out.append(n, c);
}

// Writes body (ASCII) with the sign/width rules of printf for numbers.
void emitNumber(std::u16string& out, const Conversion& conv, std::string_view body, bool numericZeroPad) {
    std::string_view sign;
    std::string_view digits = body;
    char signBuf[1] = {0};
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
        sign = digits.substr(0, 1);
        digits.remove_prefix(1);
    } else if (conv.plus) {
        signBuf[0] = '+';
        sign = std::string_view(signBuf, 1);
    } else if (conv.space) {
        signBuf[0] = ' ';
        sign = std::string_view(signBuf, 1);
    }
    const std::size_t len = sign.size() + digits.size();
    const std::size_t width = conv.width > 0 ? static_cast<std::size_t>(conv.width) : 0;
    const std::size_t fill = width > len ? width - len : 0;
    // Left alignment beats the zero flag, since zeros after the digits would change the number.
    if (conv.left) {
        appendAscii(out, sign);
        appendAscii(out, digits);
        pad(out, fill, u' ');
    } else if (conv.zero && numericZeroPad) {
        // The sign goes before the zeros: %+06d with 42 has length 3 and fill 3 and gives +00042.
        appendAscii(out, sign);
        pad(out, fill, u'0');
        appendAscii(out, digits);
    } else {
        pad(out, fill, u' ');
        appendAscii(out, sign);
        appendAscii(out, digits);
    }
}

void emitText(std::u16string& out, const Conversion& conv, std::u16string_view text) {
    if (conv.precision >= 0 && text.size() > static_cast<std::size_t>(conv.precision))
        text = text.substr(0, static_cast<std::size_t>(conv.precision));
    const std::size_t width = conv.width > 0 ? static_cast<std::size_t>(conv.width) : 0;
    const std::size_t fill = width > text.size() ? width - text.size() : 0;
    if (!conv.left)
        pad(out, fill, u' ');
    out.append(text);
    if (conv.left)
        pad(out, fill, u' ');
}

void emitInteger(std::u16string& out, const Conversion& conv, const FormatArg& arg) {
    // The longest 64-bit decimal takes 20 characters, so to_chars cannot run out of room and its
    // error code is not checked.
    char buf[40];
    char* end = buf;
    const bool isSigned = conv.conversion == u'd' || conv.conversion == u'i';
    if (isSigned) {
        // Cutting to the low bits and reading them back as signed gives what a narrower argument
        // would hold: 65535 prints as -1 under %hd, and 4294967295 as -1 under %d.
        std::int64_t v = arg.asSigned();
        if (conv.length == Conversion::Length::Short)
            v = static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint64_t>(v) & 0xFFFFu));
        else if (conv.length != Conversion::Length::Int64)
            v = static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(v) & 0xFFFFFFFFu));
        end = std::to_chars(buf, buf + sizeof buf, v).ptr;
    } else {
        // The mask drops the sign extension of a negative argument: -1 prints as ffffffff under
        // %x.
        std::uint64_t v = arg.asUnsigned();
        if (conv.length == Conversion::Length::Short)
            v &= 0xFFFFu;
        else if (conv.length != Conversion::Length::Int64)
            v &= 0xFFFFFFFFu;
        const int base = (conv.conversion == u'x' || conv.conversion == u'X') ? 16 : 10;
        end = std::to_chars(buf, buf + sizeof buf, v, base).ptr;
        if (conv.conversion == u'X')
            for (char* p = buf; p != end; ++p)
                if (*p >= 'a' && *p <= 'f')
                    *p = static_cast<char>(*p - 'a' + 'A');
    }
    std::string_view body(buf, static_cast<std::size_t>(end - buf));
    // A precision asks for a minimum number of digits and turns off zero padding.
    if (conv.precision >= 0) {
        std::string withDigits;
        std::string_view sign;
        std::string_view digits = body;
        // The sign is taken off first so that it does not count as a digit: %.5d with -42 gives
        // -00042.
        if (!digits.empty() && digits.front() == '-') {
            sign = "-";
            digits.remove_prefix(1);
        }
        withDigits.append(sign);
        const std::size_t want = static_cast<std::size_t>(conv.precision);
        if (digits.size() < want)
            withDigits.append(want - digits.size(), '0');
        // With precision 0 the value zero has no digits at all, though a sign flag or the width
        // still produces output.
        if (!(conv.precision == 0 && digits == "0"))
            withDigits.append(digits);
        // Passing false fills with spaces even under the zero flag: %08.5d with -42 gives two
        // spaces and -00042.
        emitNumber(out, conv, withDigits, false);
        return;
    }
    emitNumber(out, conv, body, true);
}

// The Windows runtime prints at least three exponent digits.
std::string_view widenExponent(char* buf, char* end, std::size_t capacity) {
    // Fixed notation has no e and returns unchanged; 1.5e+07 becomes 1.5e+007, and e+100 already
    // has its three digits.
    char* e = buf;
    while (e != end && *e != 'e')
        ++e;
    if (e == end || end - e < 3)
        return std::string_view(buf, static_cast<std::size_t>(end - buf));
    char* digits = e + 2;
    const std::size_t count = static_cast<std::size_t>(end - digits);
    if (count < 3 && static_cast<std::size_t>(end - buf) + (3 - count) <= capacity) {
        const std::size_t shift = 3 - count;
        // Copies from the last digit backwards, because source and target overlap.
        for (char* p = end - 1; p >= digits; --p)
            p[shift] = *p;
        for (std::size_t k = 0; k < shift; ++k)
            digits[k] = '0';
        end += shift;
    }
    return std::string_view(buf, static_cast<std::size_t>(end - buf));
}

void emitReal(std::u16string& out, const Conversion& conv, double v) {
    // NaN and infinity are filled with spaces even under the zero flag, because numericZeroPad is
    // false.
    if (std::isnan(v)) {
        emitNumber(out, conv, "nan", false);
        return;
    }
    if (std::isinf(v)) {
        emitNumber(out, conv, v < 0 ? "-inf" : "inf", false);
        return;
    }
    char buf[400];
    const int precision = conv.precision >= 0 ? conv.precision : 6;
    std::chars_format format = std::chars_format::general;
    if (conv.conversion == u'f')
        format = std::chars_format::fixed;
    else if (conv.conversion == u'e')
        format = std::chars_format::scientific;
    // Leave room for the exponent widening.
    const auto result = std::to_chars(buf, buf + sizeof buf - 4, v, format, precision);
    if (result.ec != std::errc()) {
        emitNumber(out, conv, "0", true);
        return;
    }
    emitNumber(out, conv, widenExponent(buf, result.ptr, sizeof buf), true);
}

// Reads a decimal number or '*' at f[i]; advances i.
int readCount(std::u16string_view f, std::size_t& i, std::span<const FormatArg> args, std::size_t& next, bool& fromArg) {
    fromArg = false;
    // Each star uses up one argument ahead of the value, so %*.*f with 8, 2 and 3.14159 gives four
    // spaces and 3.14. With none left the count is 0.
    if (i < f.size() && f[i] == u'*') {
        ++i;
        fromArg = true;
        if (next < args.size())
            return static_cast<int>(static_cast<std::int32_t>(args[next++].asSigned()));
        return 0;
    }
    // n stops growing once it reaches 100000, so it cannot overflow; the remaining digits are
    // still consumed, and 1234567 reads as 123456. Without digits the count is 0, which makes a
    // bare dot mean precision 0.
    int n = 0;
    while (i < f.size() && f[i] >= u'0' && f[i] <= u'9') {
        if (n < 100000)
            n = n * 10 + (f[i] - u'0');
        ++i;
    }
    return n;
}

} // namespace

void wformatRuntime(std::u16string& out, std::u16string_view f, std::span<const FormatArg> args) {
    std::size_t next = 0;
    std::size_t i = 0;
    while (i < f.size()) {
        const std::size_t percent = f.find(u'%', i);
        if (percent == std::u16string_view::npos) {
            out.append(f.substr(i));
            return;
        }
        out.append(f.substr(i, percent - i));
        i = percent + 1;
        if (i < f.size() && f[i] == u'%') {
            out.push_back(u'%');
            ++i;
            continue;
        }
        Conversion conv;
        // Flags may come in any order and repeat; # has no effect. A leading 0 is taken here, so
        // %08d means zero flag and width 8.
        for (; i < f.size(); ++i) {
            if (f[i] == u'-')
                conv.left = true;
            else if (f[i] == u'0')
                conv.zero = true;
            else if (f[i] == u'+')
                conv.plus = true;
            else if (f[i] == u' ')
                conv.space = true;
            else if (f[i] != u'#')
                break;
        }
        bool fromArg = false;
        conv.width = readCount(f, i, args, next, fromArg);
        // A negative width can come only from a star argument and means left alignment. INT32_MIN
        // has no positive counterpart in an int, so it counts as no width.
        if (conv.width < 0) {
            conv.left = true;
            conv.width = conv.width == INT32_MIN ? 0 : -conv.width;
        }
        if (i < f.size() && f[i] == u'.') {
            ++i;
            conv.precision = readCount(f, i, args, next, fromArg);
            if (conv.precision < 0)
                conv.precision = -1;
        }
        if (f.substr(i, 3) == u"I64") {
            conv.length = Conversion::Length::Int64;
            i += 3;
        } else if (i < f.size() && f[i] == u'h') {
            conv.length = Conversion::Length::Short;
            ++i;
        } else if (i < f.size() && f[i] == u'l') {
            conv.length = Conversion::Length::Long;
            ++i;
        } else if (i < f.size() && f[i] == u'w') {
            conv.length = Conversion::Length::Wide;
            ++i;
        }
        // A format that ends inside a conversion drops it; the text before it is already in out.
        if (i >= f.size())
            return;
        conv.conversion = f[i++];
        switch (conv.conversion) {
        case u'd':
        case u'i':
        case u'u':
        case u'x':
        case u'X':
            if (next < args.size())
                emitInteger(out, conv, args[next++]);
            break;
        case u'c':
            if (next < args.size()) {
                const char16_t c = args[next++].asChar();
                emitText(out, conv, std::u16string_view(&c, 1));
            }
            break;
        case u's':
            if (next < args.size())
                emitText(out, conv, args[next++].asText());
            break;
        case u'f':
        case u'g':
        case u'e':
            if (next < args.size())
                emitReal(out, conv, args[next++].asReal());
            break;
        // A sequence such as %5% ends up here too. Arguments already taken by stars stay used up.
        default:
            // Not a conversion this runtime knows: keep the text as written.
            out.append(f.substr(percent, i - percent));
            break;
        }
    }
}

} // namespace zv
