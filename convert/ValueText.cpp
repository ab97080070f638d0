/*
 * Reads the text of a CIM value into a TypedValue and writes a TypedValue back as text. Reading
 * goes from readValueText through readElement, which picks a parser by the type row's form; a text
 * its parser refuses comes out as Text with its characters kept. Writing switches on the value's
 * kind and asks the type row only to tell booleans and bytes from other integers. Rows are found
 * by name through a slot table built at compile time from kCimTypes.
 */
#include "convert/ValueText.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <iterator>

#include "convert/CimTypes.h"
#include "text/CivilDays.h"

namespace zv {

namespace {

constexpr std::int64_t kMicrosPerSecond = 1000000;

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

// The whole text has to be a number: from_chars stops at the first character it cannot use, so
// "12a" leaves `at` before the 'a' and is refused. A number too large for T is an error too, which
// readWhole relies on.
template <class T>
bool parseWhole(std::string_view s, T& out, int base = 10) {
    const char* begin = s.data();
    const char* end = s.data() + s.size();
    if (begin == end || *begin == '+')
        return false;
    const auto [at, error] = std::from_chars(begin, end, out, base);
    return error == std::errc() && at == end;
}

// Reads a fixed-width field: "007" gives 7, while a sign, space or '*' gives false. The caller
// makes sure that at + count lies within the text.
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

bool readWhole(TypedForm form, std::u16string_view text, TypedValue& value) {
    std::string s;
    std::int64_t i = 0;
    std::uint64_t u = 0;
    if (!narrow(text, s))
        return false;
    if (parseWhole(s, i) && (form == TypedForm::Signed || i >= 0)) {
        value.kind = ValueKind::Integer;
        value.integer = i;
        return true;
    }
    // Only numbers above 9223372036854775807 succeed here, as smaller ones passed the signed
    // parse. "-5" fails again, since an unsigned parse takes no minus sign.
    if (form == TypedForm::Unsigned64 && parseWhole(s, u)) {
        value.kind = ValueKind::Unsigned;
        value.text.assign(text);
        return true;
    }
    return false;
}

// Written as "0x%02x".
bool readByte(std::u16string_view text, TypedValue& value) {
    std::string s;
    unsigned byte = 0;
    // The length comes first, so that the prefix and at least one digit exist to be looked at.
    // "0x1f" is parsed from "1f" as 31; "0x100" gives 256 and is refused.
    if (!narrow(text, s) || s.size() < 3 || s[0] != '0' || s[1] != 'x' ||
        !parseWhole(std::string_view(s).substr(2), byte, 16) || byte > 255)
        return false;
    value.kind = ValueKind::Integer;
    value.integer = byte;
    return true;
}

bool readReal(std::u16string_view text, TypedValue& value) {
    std::string s;
    // strtod would consume an empty text completely and return 0, so the end check below would let
    // it pass as a number.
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

// The fields are cleared first because the value may have been used before. The kind is set only
// on success; after false it is still the old one, which readValueText replaces.
bool readElement(const CimTypeRow* type, std::u16string_view text, TypedValue& value) {
    value.integer = 0;
    value.real = 0;
    value.text.clear();
    switch (type != nullptr ? type->typed : TypedForm::Text) {
    case TypedForm::Signed:
    case TypedForm::Unsigned:
    case TypedForm::Unsigned64:
        return readWhole(type->typed, text, value);
    case TypedForm::Byte:
        return readByte(text, value);
    case TypedForm::Real:
        return readReal(text, value);
    case TypedForm::Boolean:
        if (text != u"true" && text != u"false")
            return false;
        value.kind = ValueKind::Boolean;
        value.integer = text == u"true" ? 1 : 0;
        return true;
    case TypedForm::Time: {
        bool interval = false;
        if (!readDmtfTime(text, value.integer, interval))
            return false;
        value.kind = interval ? ValueKind::Interval : ValueKind::DateTime;
        value.text.assign(text);
        return true;
    }
    case TypedForm::Text:
        break;
    }
    value.kind = ValueKind::Text;
    value.text.assign(text);
    return true;
}

// A row's slot by its name's length, first and last letters, which tell
// the names apart: a type is found in one step, per value read.
constexpr std::size_t kNameSlots = 64;

// The name must not be empty, as front() and back() need a character. "uint8" gives 5 + 117 * 6 +
// 56 = 763, and 763 % 64 is slot 59.
constexpr std::size_t nameSlot(std::u16string_view name) {
    return (name.size() + static_cast<std::size_t>(name.front()) * 6 + static_cast<std::size_t>(name.back())) %
           kNameSlots;
}

// A slot holds the row's index plus one, so that 0 can mean an empty slot.
constexpr std::array<std::uint8_t, kNameSlots> slotRows() {
    std::array<std::uint8_t, kNameSlots> slots{};
    for (std::size_t i = 0; i < std::size(kCimTypes); ++i)
        slots[nameSlot(kCimTypes[i].name)] = static_cast<std::uint8_t>(i + 1);
    return slots;
}

// Names that share a slot overwrite each other in slotRows, which leaves fewer used slots than
// rows.
constexpr bool slotsApart() {
    std::size_t used = 0;
    for (const std::uint8_t row : slotRows())
        used += row != 0 ? 1 : 0;
    return used == std::size(kCimTypes);
}

static_assert(slotsApart(), "two type names share a slot: change nameSlot");

constexpr std::array<std::uint8_t, kNameSlots> kRowOfSlot = slotRows();

void appendAscii(std::u16string& out, const char* begin, const char* end) {
    for (const char* p = begin; p != end; ++p)
        out.push_back(static_cast<char16_t>(*p));
}

} // namespace

const CimTypeRow* findCimTypeNamed(std::u16string_view name) {
    if (name.empty())
        return nullptr;
    const std::uint8_t row = kRowOfSlot[nameSlot(name)];
    // A name of no CIM type can land on a used slot, so the full name is compared as well.
    return row != 0 && kCimTypes[row - 1].name == name ? &kCimTypes[row - 1] : nullptr;
}

// `text` must not be a view of value.text, which readElement clears before it reads the text.
bool readValueText(const CimTypeRow* type, std::u16string_view text, TypedValue& value) {
    if (readElement(type, text, value))
        return true;
    value.kind = ValueKind::Text;
    value.integer = 0;
    value.real = 0;
    value.text.assign(text);
    return false;
}

void appendValueText(std::u16string& out, const CimTypeRow* type, const TypedValue& value) {
    const TypedForm form = type != nullptr ? type->typed : TypedForm::Text;
    // Room for the longest results: 20 characters for a signed 64-bit integer, 24 for the shortest
    // exact form of a double.
    char buffer[32];
    switch (value.kind) {
    case ValueKind::Null:
        return;
    case ValueKind::Integer:
    case ValueKind::Boolean:
        if (form == TypedForm::Boolean || value.kind == ValueKind::Boolean) {
            out += value.integer != 0 ? u"true" : u"false";
            return;
        }
        // 31 gives the digits 31 >> 4 = 1 and 31 & 15 = 15, so "0x1f". An integer outside a byte's
        // range is written in decimal below.
        if (form == TypedForm::Byte && value.integer >= 0 && value.integer <= 255) {
            constexpr char kHex[] = "0123456789abcdef";
            out += u"0x";
            out.push_back(static_cast<char16_t>(kHex[value.integer >> 4]));
            out.push_back(static_cast<char16_t>(kHex[value.integer & 15]));
            return;
        }
        appendAscii(out, buffer, std::to_chars(buffer, buffer + sizeof buffer, value.integer).ptr);
        return;
    case ValueKind::Real: {
        const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value.real);
        appendAscii(out, buffer, error == std::errc() ? end : buffer);
        return;
    }
    case ValueKind::Unsigned:
    case ValueKind::DateTime:
    case ValueKind::Interval:
    case ValueKind::Text:
    case ValueKind::Array:
        out += value.text;
        return;
    }
}

// Both forms have the time of day and the fraction at the same places, so these are read before
// character 21 tells the forms apart. The length check keeps each field in range, the last ending
// at 22 + 3 = 25. The outputs are written only on success.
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
        // Eight digits of days cannot overflow: 99999999 days are about 8.64e18 microseconds,
        // below the signed limit of about 9.22e18.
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
    // 12:00 with "+060" is one hour ahead of UTC, so 3600000000 microseconds come off and the
    // result is 11:00 UTC.
    microseconds = days * 86400 * kMicrosPerSecond + dayMicros - east;
    return true;
}

} // namespace zv
