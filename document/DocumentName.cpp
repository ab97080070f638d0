#include "document/DocumentName.h"

#include "text/WideFormat.h"

namespace zv::document {

namespace {

constexpr std::size_t kStampLength = 15; // yyyymmdd-hhmmss

bool isDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

bool isSuffixCharacter(char16_t c) {
    return isDigit(c) || (c >= u'a' && c <= u'z');
}

// The number of `width` digits at `at`; -1 when one is not a digit.
int numberAt(std::u16string_view text, std::size_t at, std::size_t width) {
    int number = 0;
    for (std::size_t i = at; i < at + width; ++i) {
        if (!isDigit(text[i]))
            return -1;
        number = number * 10 + (text[i] - u'0');
    }
    return number;
}

} // namespace

std::u16string documentTimeStamp(const platform::LocalTime& time) {
    return wformat(u"%04d%02d%02d-%02d%02d%02d", time.year, time.month, time.day, time.hour, time.minute,
                   time.second);
}

std::u16string documentFileName(const platform::LocalTime& time, std::u16string_view suffix) {
    std::u16string name(kDocumentNamePrefix);
    name += documentTimeStamp(time);
    if (!suffix.empty())
        name.append(u"-").append(suffix);
    name += kDocumentNameExtension;
    return name;
}

std::u16string numberedDocumentName(std::u16string_view name, int n) {
    if (n == 1)
        return std::u16string(name);
    const std::u16string_view stem =
        name.ends_with(kDocumentNameExtension) ? name.substr(0, name.size() - kDocumentNameExtension.size()) : name;
    return std::u16string(stem) + wformat(u"-%d", n) + std::u16string(kDocumentNameExtension);
}

bool parseDocumentFileName(std::u16string_view fileName, DocumentName& name) {
    if (!fileName.starts_with(kDocumentNamePrefix) || !fileName.ends_with(kDocumentNameExtension))
        return false;
    std::u16string_view rest = fileName.substr(kDocumentNamePrefix.size());
    if (rest.size() < kStampLength + kDocumentNameExtension.size())
        return false;
    rest.remove_suffix(kDocumentNameExtension.size());
    const std::u16string_view stamp = rest.substr(0, kStampLength);
    std::u16string_view suffix = rest.substr(kStampLength);
    if (stamp[8] != u'-')
        return false;
    if (!suffix.empty()) {
        if (suffix.size() < 2 || suffix.front() != u'-')
            return false;
        suffix.remove_prefix(1);
        for (const char16_t c : suffix)
            if (!isSuffixCharacter(c))
                return false;
    }
    platform::LocalTime time;
    time.year = numberAt(stamp, 0, 4);
    time.month = numberAt(stamp, 4, 2);
    time.day = numberAt(stamp, 6, 2);
    time.hour = numberAt(stamp, 9, 2);
    time.minute = numberAt(stamp, 11, 2);
    time.second = numberAt(stamp, 13, 2);
    // A leap second is a time a clock may show.
    if (time.year < 0 || time.month < 1 || time.month > 12 || time.day < 1 || time.day > 31 || time.hour < 0 ||
        time.hour > 23 || time.minute < 0 || time.minute > 59 || time.second < 0 || time.second > 60)
        return false;
    name.time = time;
    name.suffix.assign(suffix);
    return true;
}

} // namespace zv::document
