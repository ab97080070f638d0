#include "reader/values/VersionKey.h"

namespace zv::reader {

namespace {

constexpr char kTilde = '!';
constexpr char kRunEnd = '"';
constexpr char kPartEnd = ' ';
constexpr char kLongNumber = '~';
constexpr std::size_t kLongDigits = 78;

bool isDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

bool isLetter(char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

// Letters from '#' on, in ASCII order (upper case before lower), and every
// other printable character after them, in ASCII order.
void appendRank(std::string& key, char16_t c) {
    if (c == u'~') {
        key += kTilde;
    } else if (c >= u'A' && c <= u'Z') {
        key += static_cast<char>('#' + (c - u'A'));
    } else if (c >= u'a' && c <= u'z') {
        key += static_cast<char>('#' + 26 + (c - u'a'));
    } else if (c > u' ' && c < 0x7f) {
        // The 32 printable non-alphanumerics other than '~', after 'z' ('V').
        int rank = 0;
        for (char16_t p = u'!'; p < c; ++p)
            if (!isLetter(p) && !isDigit(p) && p != u'~')
                ++rank;
        key += static_cast<char>('W' + rank);
    } else {
        static constexpr char kHex[] = "0123456789ABCDEF";
        key += 'w';
        for (int shift = 12; shift >= 0; shift -= 4)
            key += kHex[(c >> shift) & 0xf];
    }
}

void appendNumber(std::string& key, std::u16string_view digits) {
    std::size_t first = 0;
    while (first < digits.size() && digits[first] == u'0')
        ++first;
    std::size_t count = digits.size() - first;
    if (count < kLongDigits) {
        key += static_cast<char>('0' + count);
    } else {
        std::size_t shown = count > 9999 ? 9999 : count;
        key += kLongNumber;
        for (std::size_t unit = 1000; unit > 0; unit /= 10)
            key += static_cast<char>('0' + (shown / unit) % 10);
    }
    for (std::size_t i = first; i < digits.size(); ++i)
        key += static_cast<char>(digits[i]);
}

void appendPart(std::string& key, std::u16string_view part) {
    std::size_t start = key.size();
    std::size_t kept = start; // where the last run that counts ended
    std::size_t i = 0;
    while (i < part.size()) {
        bool emptyRun = true;
        for (; i < part.size() && !isDigit(part[i]); ++i, emptyRun = false)
            appendRank(key, part[i]);
        key += kRunEnd;
        std::size_t digitsStart = i;
        while (i < part.size() && isDigit(part[i]))
            ++i;
        std::u16string_view digits = part.substr(digitsStart, i - digitsStart);
        bool zero = digits.find_first_not_of(u'0') == std::u16string_view::npos;
        appendNumber(key, digits);
        if (!(emptyRun && zero))
            kept = key.size();
    }
    key.resize(kept);
    key += kRunEnd;
}

} // namespace

std::string versionKey(std::u16string_view version) {
    std::u16string_view epoch;
    std::u16string_view rest = version;
    std::size_t colon = version.find(u':');
    if (colon != std::u16string_view::npos && colon > 0) {
        std::u16string_view digits = version.substr(0, colon);
        bool allDigits = true;
        for (char16_t c : digits)
            allDigits = allDigits && isDigit(c);
        if (allDigits) {
            epoch = digits;
            rest = version.substr(colon + 1);
        }
    }
    std::u16string_view upstream = rest;
    std::u16string_view revision;
    std::size_t hyphen = rest.rfind(u'-');
    if (hyphen != std::u16string_view::npos) {
        upstream = rest.substr(0, hyphen);
        revision = rest.substr(hyphen + 1);
    }
    std::string key;
    key.reserve(version.size() * 2 + 8);
    appendNumber(key, epoch);
    key += kPartEnd;
    appendPart(key, upstream);
    key += kPartEnd;
    appendPart(key, revision);
    return key;
}

} // namespace zv::reader
