#include "reader/values/TypedValue.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "reader/common/CivilDays.h"
#include "reader/common/JsonText.h"
#include "text/Utf.h"

namespace zv::reader::values {

namespace {

constexpr std::int64_t kExactInJson = 9007199254740992; // 2^53
constexpr std::int64_t kMicrosPerSecond = 1000000;

bool isType(std::u16string_view type, std::u16string_view name) {
    return type == name;
}

bool isSignedType(std::u16string_view t) {
    return t == u"sint8" || t == u"sint16" || t == u"sint32" || t == u"sint64";
}

bool isUnsignedType(std::u16string_view t) {
    return t == u"uint16" || t == u"uint32" || t == u"uint64";
}

// ASCII only: anything else is not a number of ours.
bool narrow(std::u16string_view text, std::string& out) {
    out.clear();
    for (const char16_t c : text) {
        if (c >= 0x80)
            return false;
        out.push_back(static_cast<char>(c));
    }
    return true;
}

template <class T>
bool parseWhole(const std::string& s, T& out, int base = 10) {
    const char* begin = s.data();
    const char* end = s.data() + s.size();
    if (begin == end || *begin == '+')
        return false;
    const auto [at, error] = std::from_chars(begin, end, out, base);
    return error == std::errc() && at == end;
}

bool digits(std::u16string_view text, std::size_t at, std::size_t count, std::int64_t& out) {
    out = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        const char16_t c = text[i];
        if (c < u'0' || c > u'9')
            return false;
        out = out * 10 + (c - u'0');
    }
    return true;
}

bool readElement(std::u16string_view type, std::u16string_view text, TypedValue& value) {
    std::string s;
    value.text.clear();
    if (isSignedType(type) || isUnsignedType(type)) {
        std::int64_t i = 0;
        std::uint64_t u = 0;
        if (!narrow(text, s))
            return false;
        if (parseWhole(s, i) && (isSignedType(type) || i >= 0)) {
            value.kind = ValueKind::Integer;
            value.integer = i;
            return true;
        }
        if (isType(type, u"uint64") && parseWhole(s, u)) {
            value.kind = ValueKind::Unsigned;
            value.text.assign(text);
            return true;
        }
        return false;
    }
    if (isType(type, u"uint8")) {
        // Written as "0x%02x".
        unsigned byte = 0;
        if (!narrow(text, s) || s.size() < 3 || s[0] != '0' || s[1] != 'x' || !parseWhole(s.substr(2), byte, 16) ||
            byte > 255)
            return false;
        value.kind = ValueKind::Integer;
        value.integer = byte;
        return true;
    }
    if (isType(type, u"real32") || isType(type, u"real64")) {
        if (!narrow(text, s) || s.empty())
            return false;
        char* end = nullptr;
        const double d = std::strtod(s.c_str(), &end);
        // What a database or JSON cannot hold as a number stays text.
        if (end != s.c_str() + s.size() || !std::isfinite(d))
            return false;
        value.kind = ValueKind::Real;
        value.real = d;
        return true;
    }
    if (isType(type, u"boolean")) {
        if (text != u"true" && text != u"false")
            return false;
        value.kind = ValueKind::Boolean;
        value.integer = text == u"true" ? 1 : 0;
        return true;
    }
    if (isType(type, u"datetime")) {
        bool interval = false;
        if (!readDmtfTime(text, value.integer, interval))
            return false;
        value.kind = interval ? ValueKind::Interval : ValueKind::DateTime;
        value.text.assign(text);
        return true;
    }
    value.kind = ValueKind::Text;
    value.text.assign(text);
    return true;
}

void appendInteger(std::string& out, std::int64_t i) {
    const bool exact = i >= -kExactInJson && i <= kExactInJson;
    if (!exact)
        out += '"';
    out += std::to_string(i);
    if (!exact)
        out += '"';
}

void appendReal(std::string& out, double d) {
    char buffer[32];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, d);
    out.append(buffer, error == std::errc() ? end : buffer);
}

} // namespace

bool readDmtfTime(std::u16string_view text, std::int64_t& microseconds, bool& interval) {
    if (text.size() != 25 || text[14] != u'.')
        return false;
    std::int64_t micros = 0;
    std::int64_t hours = 0;
    std::int64_t minutes = 0;
    std::int64_t seconds = 0;
    std::int64_t offset = 0;
    if (!digits(text, 15, 6, micros) || !digits(text, 8, 2, hours) || !digits(text, 10, 2, minutes) ||
        !digits(text, 12, 2, seconds) || !digits(text, 22, 3, offset))
        return false;
    if (hours > 23 || minutes > 59 || seconds > 60)
        return false;
    const std::int64_t dayMicros = ((hours * 60 + minutes) * 60 + seconds) * kMicrosPerSecond + micros;
    if (text[21] == u':') {
        std::int64_t days = 0;
        if (!digits(text, 0, 8, days) || offset != 0)
            return false;
        interval = true;
        microseconds = days * 86400 * kMicrosPerSecond + dayMicros;
        return true;
    }
    if (text[21] != u'+' && text[21] != u'-')
        return false;
    std::int64_t year = 0;
    std::int64_t month = 0;
    std::int64_t day = 0;
    if (!digits(text, 0, 4, year) || !digits(text, 4, 2, month) || !digits(text, 6, 2, day) || month < 1 ||
        month > 12 || day < 1 || day > 31)
        return false;
    // The offset is the local time's minutes east of UTC.
    const std::int64_t east = (text[21] == u'+' ? offset : -offset) * 60 * kMicrosPerSecond;
    const std::int64_t days = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    interval = false;
    microseconds = days * 86400 * kMicrosPerSecond + dayMicros - east;
    return true;
}

bool readScalar(std::u16string_view type, std::u16string_view text, TypedValue& value) {
    if (readElement(type, text, value))
        return true;
    value.kind = ValueKind::Text;
    value.text.assign(text);
    return false;
}

void readTypedValue(const document::ParsedProperty& property, TypedValue& value) {
    value.integer = 0;
    value.real = 0;
    value.text.clear();
    if (property.null) {
        value.kind = ValueKind::Null;
        return;
    }
    if (!property.array) {
        readScalar(property.type, property.values.empty() ? std::u16string_view() : property.values.front(), value);
        return;
    }
    std::string json = "[";
    TypedValue element;
    for (const std::u16string& text : property.values) {
        if (json.size() > 1)
            json += ',';
        readScalar(property.type, text, element);
        // An element keeps its own text where it has one: a datetime reads
        // better as the document's text than as a count of microseconds.
        if (element.kind == ValueKind::DateTime || element.kind == ValueKind::Interval)
            appendJsonString(json, element.text);
        else
            appendJsonValue(json, element);
    }
    json += ']';
    value.kind = ValueKind::Array;
    value.text = fromUtf8(json);
}

void foldInto(std::u16string& out, std::u16string_view name) {
    out.assign(name);
    for (char16_t& c : out)
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
}

std::u16string foldedName(std::u16string_view name) {
    std::u16string out;
    foldInto(out, name);
    return out;
}

void appendJsonValue(std::string& out, const TypedValue& value) {
    switch (value.kind) {
    case ValueKind::Null:
        out += "null";
        break;
    case ValueKind::Integer:
    case ValueKind::DateTime:
    case ValueKind::Interval:
        appendInteger(out, value.integer);
        break;
    case ValueKind::Boolean:
        out += value.integer != 0 ? "true" : "false";
        break;
    case ValueKind::Real:
        appendReal(out, value.real);
        break;
    case ValueKind::Array:
        appendUtf8(out, value.text);
        break;
    case ValueKind::Unsigned:
    case ValueKind::Text:
        appendJsonString(out, value.text);
        break;
    }
}

} // namespace zv::reader::values
