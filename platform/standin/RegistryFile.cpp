/*
 * Turns the bytes of an export into the values of one requested key. The bytes are first decoded
 * to wide text; a Parser then splits it into lines and replays them in file order, so later lines
 * replace or delete what earlier ones set. Its finish must follow run, since that is what moves
 * the surviving values into the caller's RegistryKeyContent. The parser keeps views of the text
 * and of the key path, so both must outlive it. A malformed line, even in another key's section,
 * empties the result.
 */
#include "platform/standin/RegistryFile.h"

#include <array>
#include <optional>
#include <unordered_map>

#include "platform/Codepage.h"
#include "text/AsciiCase.h"
#include "text/Utf.h"

namespace zv::platform::standin {

namespace {

std::u16string ansiText(std::string_view bytes) {
    return ansiToWide(bytes);
}

// Strict check of the whole text, since one bad sequence makes decode treat all of it as ANSI.
// Pure ASCII passes, and so does empty input.
bool isUtf8(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        std::size_t extra;
        std::uint32_t cp;
        if (b < 0x80) {
            ++i;
            continue;
        }
        // Lead bytes 0xc0 and 0xc1 could start nothing but overlong forms, so they fall through to
        // the refusal below.
        if (b >= 0xc2 && b <= 0xdf) {
            extra = 1;
            cp = b & 0x1fu;
        } else if (b >= 0xe0 && b <= 0xef) {
            extra = 2;
            cp = b & 0x0fu;
        } else if (b >= 0xf0 && b <= 0xf4) {
            extra = 3;
            cp = b & 0x07u;
        } else {
            return false;
        }
        // The lead byte and its extra bytes must all be present: with extra = 2, at least three
        // bytes have to remain at i.
        if (bytes.size() - i <= extra)
            return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto c = static_cast<unsigned char>(bytes[i + k]);
            if ((c & 0xc0u) != 0x80u)
                return false;
            // Each continuation byte adds six bits: e2 82 ac goes from 0x2 to 0x82 to 0x20ac.
            cp = (cp << 6) | (c & 0x3fu);
        }
        // Refuses overlong forms, surrogates and numbers above U+10FFFF, which the lead byte alone
        // does not rule out.
        if ((extra == 2 && (cp < 0x800 || (cp >= 0xd800 && cp <= 0xdfff))) ||
            (extra == 3 && (cp < 0x10000 || cp > 0x10ffff)))
            return false;
        i += extra + 1;
    }
    return true;
}

// The version 5 export is UTF-16LE behind its byte-order mark; files written
// by hand are UTF-8, older ones ANSI. A torn last code unit makes decoded false.
std::u16string decode(std::string_view bytes, bool& whole) {
    whole = true;
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xff &&
        static_cast<unsigned char>(bytes[1]) == 0xfe) {
        std::u16string text;
        text.reserve(bytes.size() / 2);
        std::size_t i = 2;
        for (; i + 1 < bytes.size(); i += 2)
            text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                                 (static_cast<unsigned char>(bytes[i + 1]) << 8)));
        // With an odd byte count the loop stops one short: for 5 bytes i ends at 4, so whole
        // becomes false and the half unit is left out of the text.
        whole = i == bytes.size();
        return text;
    }
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xef\xbb\xbf")
        bytes.remove_prefix(3);
    return isUtf8(bytes) ? fromUtf8(bytes) : ansiText(bytes);
}

bool equalNoCase(std::u16string_view a, std::u16string_view b) {
    return equalsIgnoringAsciiCase(a, b);
}

bool startsNoCase(std::u16string_view text, std::u16string_view prefix) {
    return text.size() >= prefix.size() && equalNoCase(text.substr(0, prefix.size()), prefix);
}

// key is path itself or lies below it.
bool isWithin(std::u16string_view key, std::u16string_view path) {
    if (equalNoCase(key, path))
        return true;
    // The backslash test keeps siblings apart: A\BC starts with A\B but does not lie below it.
    return key.size() > path.size() && key[path.size()] == u'\\' && startsNoCase(key, path);
}

bool isBlank(char16_t c) {
    return c == u' ' || c == u'\t';
}

std::u16string_view trim(std::u16string_view s) {
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    // The carriage return goes too, because the parser splits at line feeds and CRLF files leave
    // one at the end of each line.
    while (!s.empty() && (isBlank(s.back()) || s.back() == u'\r'))
        s.remove_suffix(1);
    return s;
}

int hexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// Refuses empty text and any non-digit, so signs and inner blanks fail. Callers pass at most 8 for
// maxDigits, which keeps the shifts within 32 bits.
std::optional<std::uint32_t> hexNumber(std::u16string_view s, std::size_t maxDigits) {
    if (s.empty() || s.size() > maxDigits)
        return std::nullopt;
    std::uint32_t v = 0;
    for (const char16_t c : s) {
        const int d = hexDigit(c);
        if (d < 0)
            return std::nullopt;
        v = (v << 4) | static_cast<std::uint32_t>(d);
    }
    return v;
}

// A quoted text at s[pos] with the escapes \\ and \"; pos ends after the quote.
bool quoted(std::u16string_view s, std::size_t& pos, std::u16string& out) {
    if (pos >= s.size() || s[pos] != u'"')
        return false;
    for (++pos; pos < s.size(); ++pos) {
        const char16_t c = s[pos];
        if (c == u'"') {
            ++pos;
            return true;
        }
        // Stepping onto the escaped character here lets an escaped quote be stored instead of
        // ending the text. Any other escape, or a backslash at the end, fails.
        if (c == u'\\') {
            if (++pos >= s.size() || (s[pos] != u'\\' && s[pos] != u'"'))
                return false;
        }
        out.push_back(s[pos]);
    }
    return false;
}

void appendUtf16Le(std::vector<std::uint8_t>& data, std::u16string_view text) {
    for (const char16_t c : text) {
        data.push_back(static_cast<std::uint8_t>(c & 0xffu));
        data.push_back(static_cast<std::uint8_t>(c >> 8));
    }
}

// Empty text gives no bytes, and one comma at the end is accepted, but an empty item between two
// commas fails. Bytes read before a failure stay in out.
bool hexBytes(std::u16string_view s, std::vector<std::uint8_t>& out) {
    s = trim(s);
    while (!s.empty()) {
        const std::size_t comma = s.find(u',');
        const std::u16string_view item = trim(s.substr(0, comma));
        const auto byte = hexNumber(item, 2);
        if (!byte)
            return false;
        out.push_back(static_cast<std::uint8_t>(*byte));
        if (comma == std::u16string_view::npos)
            break;
        s = trim(s.substr(comma + 1));
    }
    return true;
}

// None lasts until the first section line, and values there are errors. Values under Other are
// checked for form but not stored.
enum class Section { None, Key, Other };

class Parser {
public:
    Parser(std::u16string_view keyPath, RegistryKeyContent& key) : keyPath_(trim(keyPath)), key_(key) {}

    std::size_t run(std::u16string_view text) {
        // The bound is inclusive, so empty text still gives one line and text ending in a line
        // feed gives a last empty one. Line numbers therefore match a plain count of line feeds
        // plus one.
        for (std::size_t start = 0; start <= text.size();) {
            std::size_t end = text.find(u'\n', start);
            if (end == std::u16string_view::npos)
                end = text.size();
            lines_.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        std::size_t n = 0;
        while (n < lines_.size() && trim(lines_[n]).empty())
            ++n;
        if (n == lines_.size())
            return n == 0 ? 1 : n;
        const std::u16string_view header = trim(lines_[n]);
        // The header must match exactly, case included; it also settles how hex text values are
        // read later.
        if (header == u"Windows Registry Editor Version 5.00")
            unicode_ = true;
        else if (header != u"REGEDIT4")
            return n + 1;
        for (++n; n < lines_.size(); ++n) {
            const std::u16string_view line = trim(lines_[n]);
            if (line.empty() || line.front() == u';')
                continue;
            const std::size_t first = n;
            const bool ok = line.front() == u'[' ? sectionLine(line) : valueLine(line, n);
            // valueLine moves n along continued lines, so the number is that of the line it
            // stopped on. If it ran past the end of the file, the line where the value began is
            // reported.
            if (!ok)
                return n < lines_.size() ? n + 1 : first + 1;
        }
        return 0;
    }

private:
    bool sectionLine(std::u16string_view line) {
        // At least one character between the brackets is needed, since path.front() is read below.
        if (line.size() < 3 || line.back() != u']')
            return false;
        std::u16string_view path = line.substr(1, line.size() - 2);
        const bool remove = path.front() == u'-';
        if (remove)
            path.remove_prefix(1);
        path = trim(path);
        if (path.empty())
            return false;
        if (remove) {
            // Deleting the key or one of its parents drops all collected so far; deleting a subkey
            // changes nothing here. A later section can create the key again.
            if (isWithin(keyPath_, path)) {
                key_.exists = false;
                slots_.clear();
                index_.clear();
            }
            section_ = Section::Other;
            return true;
        }
        // A section for a subkey implies its parents, so with A requested, [A\B] makes it exist
        // although the values below go to Other.
        if (isWithin(path, keyPath_))
            key_.exists = true;
        section_ = equalNoCase(path, keyPath_) ? Section::Key : Section::Other;
        return true;
    }

    // Takes n by reference because a hex value may run over several lines; on return it is the
    // last line used.
    bool valueLine(std::u16string_view line, std::size_t& n) {
        if (section_ == Section::None)
            return false;
        std::u16string name;
        std::size_t pos = 0;
        if (line.front() == u'@')
            pos = 1;
        else if (!quoted(line, pos, name))
            return false;
        std::u16string_view rest = trim(line.substr(pos));
        if (rest.empty() || rest.front() != u'=')
            return false;
        rest = trim(rest.substr(1));

        if (rest == u"-") {
            if (section_ == Section::Key)
                erase(name);
            return true;
        }
        RegistryValue value;
        if (!rest.empty() && rest.front() == u'"') {
            std::u16string text;
            std::size_t at = 0;
            if (!quoted(rest, at, text) || !trim(rest.substr(at)).empty())
                return false;
            value.type = 1;
            appendUtf16Le(value.data, text);
            // The length is given explicitly because the literal would otherwise count as empty.
            // The stored text includes its terminator: "ab" becomes 6 bytes.
            appendUtf16Le(value.data, std::u16string_view(u"\0", 1));
        } else if (startsNoCase(rest, u"dword:")) {
            const auto number = hexNumber(rest.substr(6), 8);
            if (!number)
                return false;
            // Lowest byte first: dword:00000102 is stored as 02 01 00 00.
            for (int shift = 0; shift < 32; shift += 8)
                value.data.push_back(static_cast<std::uint8_t>((*number >> shift) & 0xffu));
            value.type = 4;
        } else if (startsNoCase(rest, u"hex")) {
            rest.remove_prefix(3);
            value.type = 3;
            if (!rest.empty() && rest.front() == u'(') {
                const std::size_t close = rest.find(u')');
                if (close == std::u16string_view::npos)
                    return false;
                // The type in brackets is itself hexadecimal, so hex(10) means type 16; empty
                // brackets fail.
                const auto type = hexNumber(rest.substr(1, close - 1), 8);
                if (!type)
                    return false;
                value.type = *type;
                rest.remove_prefix(close + 1);
            }
            if (rest.empty() || rest.front() != u':')
                return false;
            std::u16string bytes(rest.substr(1));
            // Joins continued lines before splitting at commas: "01,\" followed by "  02" becomes
            // "01,02". A comment line in between is joined as well and makes the value fail.
            while (!bytes.empty() && bytes.back() == u'\\') {
                bytes.pop_back();
                if (++n >= lines_.size())
                    return false;
                bytes.append(trim(lines_[n]));
            }
            if (!hexBytes(bytes, value.data))
                return false;
            // The older export holds texts in the ANSI code page; the
            // registry keeps them wide.
            if (!unicode_ && (value.type == 1 || value.type == 2 || value.type == 7)) {
                const std::string ansi(value.data.begin(), value.data.end());
                value.data.clear();
                // Each text widens as a whole, terminators included: the bytes 41 00 become 41 00
                // 00 00.
                appendUtf16Le(value.data, ansiText(ansi));
            }
        } else {
            return false;
        }
        if (section_ == Section::Key)
            set(std::move(name), std::move(value));
        return true;
    }

    // Every value is found through its upper-cased name, so that a file of
    // many values takes time in proportion to its length.
    static std::u16string folded(std::u16string_view name) { return upperAscii(name); }

    void erase(std::u16string_view name) {
        const auto at = index_.find(folded(name));
        if (at == index_.end())
            return;
        // The slot is emptied, not removed, because index_ holds positions that would shift. A
        // value set again after this gets a new slot at the end.
        slots_[at->second].reset();
        index_.erase(at);
    }

    // A repeated name replaces the value but keeps the place and spelling of the first. The slot
    // found is filled, as erase drops the index entry together with the slot's content.
    void set(std::u16string name, RegistryValue value) {
        const auto [at, added] = index_.try_emplace(folded(name), slots_.size());
        if (added)
            slots_.emplace_back(std::in_place, std::move(name), std::move(value));
        else
            slots_[at->second]->second = std::move(value);
    }

public:
    // Hands the values over in the order of their first appearance.
    void finish() {
        key_.values.clear();
        for (auto& slot : slots_)
            if (slot)
                key_.values.push_back(std::move(*slot));
        slots_.clear();
        index_.clear();
    }

private:
    std::u16string_view keyPath_;
    RegistryKeyContent& key_;
    // Erased values leave an empty slot, so the order stays.
    std::vector<std::optional<std::pair<std::u16string, RegistryValue>>> slots_;
    // Folded name to position in slots_; it has entries for filled slots alone.
    std::unordered_map<std::u16string, std::size_t> index_;
    std::vector<std::u16string_view> lines_;
    bool unicode_ = false;
    Section section_ = Section::None;
};

} // namespace

// Compares names without ASCII case, matching the folding in the parser, so at most one value of a
// parsed key fits.
const RegistryValue* RegistryKeyContent::find(std::u16string_view name) const {
    for (const auto& v : values)
        if (equalNoCase(v.first, name))
            return &v.second;
    return nullptr;
}

std::size_t parseRegistryFile(std::string_view bytes, std::u16string_view keyPath, RegistryKeyContent& key) {
    key = RegistryKeyContent{};
    bool whole = true;
    const std::u16string text = decode(bytes, whole);
    Parser parser(keyPath, key);
    std::size_t bad = parser.run(text);
    parser.finish();
    // A torn end is reported as the last line, and an earlier malformed line takes precedence.
    if (bad == 0 && !whole) {
        std::size_t lines = 1;
        for (const char16_t c : text)
            lines += c == u'\n' ? 1u : 0u;
        bad = lines;
    }
    if (bad != 0)
        key = RegistryKeyContent{};
    return bad;
}

} // namespace zv::platform::standin
