#include "reader/values/TypedValue.h"

#include <charconv>
#include <cstdlib>

#include "reader/common/JsonText.h"
#include "text/Utf.h"

namespace zv::reader::values {

namespace {

constexpr std::int64_t kExactInJson = 9007199254740992; // 2^53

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

bool isJsonSpace(char16_t c) {
    return c == u' ' || c == u'\n' || c == u'\t' || c == u'\r';
}

// A JSON string's contents, `at` past its opening quote.
bool jsonStringAt(std::u16string_view json, std::size_t& at, std::u16string& out) {
    while (at < json.size() && json[at] != u'"') {
        char16_t c = json[at++];
        if (c == u'\\') {
            if (at >= json.size())
                return false;
            c = json[at++];
            switch (c) {
            case u'b':
                c = u'\b';
                break;
            case u'f':
                c = u'\f';
                break;
            case u'n':
                c = u'\n';
                break;
            case u'r':
                c = u'\r';
                break;
            case u't':
                c = u'\t';
                break;
            case u'u': {
                unsigned code = 0;
                const std::string hex = toUtf8(json.substr(at, 4));
                const auto [end, error] = std::from_chars(hex.data(), hex.data() + hex.size(), code, 16);
                if (hex.size() != 4 || error != std::errc() || end != hex.data() + hex.size())
                    return false;
                at += 4;
                c = static_cast<char16_t>(code);
                break;
            }
            default:
                break; // '"', '\\' and '/' stand for themselves
            }
        }
        out.push_back(c);
    }
    return at++ < json.size();
}

// A number, true or false of a JSON array, as its element's text.
bool jsonTokenText(const CimTypeRow* type, std::u16string_view token, std::u16string& out) {
    if (token == u"true" || token == u"false") {
        out.assign(token);
        return true;
    }
    std::string s = toUtf8(token);
    TypedValue element;
    const char* end = s.data() + s.size();
    if (const auto [at, error] = std::from_chars(s.data(), end, element.integer); error == std::errc() && at == end) {
        element.kind = ValueKind::Integer;
    } else {
        char* stop = nullptr;
        element.real = std::strtod(s.c_str(), &stop);
        if (s.empty() || stop != end)
            return false;
        element.kind = ValueKind::Real;
    }
    appendValueText(out, type, element);
    return true;
}

// The elements of a JSON array that readTypedValue wrote, each as the
// text a document gives it.
bool jsonArrayTexts(const CimTypeRow* type, std::u16string_view json, std::vector<std::u16string>& texts) {
    std::size_t at = 0;
    const auto skip = [&] {
        while (at < json.size() && isJsonSpace(json[at]))
            ++at;
    };
    skip();
    if (at >= json.size() || json[at++] != u'[')
        return false;
    skip();
    bool first = true;
    for (;;) {
        if (first && at < json.size() && json[at] == u']') {
            ++at;
            break;
        }
        first = false;
        skip();
        std::u16string& text = texts.emplace_back();
        if (at < json.size() && json[at] == u'"') {
            ++at;
            if (!jsonStringAt(json, at, text))
                return false;
        } else {
            const std::size_t start = at;
            while (at < json.size() && json[at] != u',' && json[at] != u']' && !isJsonSpace(json[at]))
                ++at;
            if (!jsonTokenText(type, json.substr(start, at - start), text))
                return false;
        }
        skip();
        if (at >= json.size() || (json[at] != u',' && json[at] != u']'))
            return false;
        if (json[at++] == u']')
            break;
    }
    skip();
    return at == json.size();
}

} // namespace

bool readScalar(std::u16string_view type, std::u16string_view text, TypedValue& value) {
    return readValueText(findCimTypeNamed(type), text, value);
}

void readTypedValue(const document::ParsedProperty& property, TypedValue& value) {
    value.integer = 0;
    value.real = 0;
    value.text.clear();
    if (property.null) {
        value.kind = ValueKind::Null;
        return;
    }
    const CimTypeRow* type = findCimTypeNamed(property.type);
    if (!property.array) {
        readValueText(type, property.values.empty() ? std::u16string_view() : property.values.front(), value);
        return;
    }
    std::string json = "[";
    TypedValue element;
    for (const std::u16string& text : property.values) {
        if (json.size() > 1)
            json += ',';
        readValueText(type, text, element);
        appendJsonValue(json, element);
    }
    json += ']';
    value.kind = ValueKind::Array;
    value.text = fromUtf8(json);
}

void valueTexts(std::u16string_view typeName, bool array, const TypedValue& value, std::vector<std::u16string>& texts) {
    texts.clear();
    if (value.kind == ValueKind::Null)
        return;
    const CimTypeRow* type = findCimTypeNamed(typeName);
    if (array && (value.kind == ValueKind::Array || value.kind == ValueKind::Text)) {
        if (jsonArrayTexts(type, value.text, texts))
            return;
        texts.clear();
    }
    appendValueText(texts.emplace_back(), type, value);
}

ValueColumns columnsOf(const TypedValue& value) {
    ValueColumns c;
    switch (value.kind) {
    case ValueKind::Null:
        break;
    case ValueKind::Integer:
    case ValueKind::Boolean:
        c.hasInteger = true;
        c.integer = value.integer;
        break;
    case ValueKind::DateTime:
    case ValueKind::Interval:
        c.hasInteger = true;
        c.integer = value.integer;
        c.hasText = true;
        c.text = value.text;
        break;
    case ValueKind::Real:
        c.hasReal = true;
        c.real = value.real;
        break;
    case ValueKind::Unsigned:
    case ValueKind::Text:
    case ValueKind::Array:
        c.hasText = true;
        c.text = value.text;
        break;
    }
    return c;
}

void valueFromColumns(const ValueColumns& c, TypedValue& value) {
    value.integer = c.integer;
    value.real = c.real;
    value.text.assign(c.text);
    if (c.hasInteger)
        value.kind = c.hasText ? ValueKind::DateTime : ValueKind::Integer;
    else if (c.hasReal)
        value.kind = ValueKind::Real;
    else if (c.hasText)
        value.kind = ValueKind::Text;
    else
        value.kind = ValueKind::Null;
}

bool sameValue(std::u16string_view typeA, bool arrayA, const TypedValue& a, std::u16string_view typeB, bool arrayB,
               const TypedValue& b) {
    if (a.kind == ValueKind::Null || b.kind == ValueKind::Null)
        return a.kind == b.kind;
    return arrayA == arrayB && typeA == typeB && columnsOf(a) == columnsOf(b);
}

bool sameValue(const document::ParsedProperty& a, const document::ParsedProperty& b) {
    if (a.null || b.null)
        return a.null == b.null;
    if (a.array != b.array || a.type != b.type)
        return false;
    // The same texts are the same value; only other texts are read.
    if (a.values == b.values)
        return true;
    thread_local TypedValue x;
    thread_local TypedValue y;
    readTypedValue(a, x);
    readTypedValue(b, y);
    return sameValue(a.type, a.array, x, b.type, b.array, y);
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

void appendJsonValue(std::string& out, const TypedValue& value, TimeAs time) {
    switch (value.kind) {
    case ValueKind::Null:
        out += "null";
        break;
    case ValueKind::DateTime:
    case ValueKind::Interval:
        if (time == TimeAs::Text)
            appendJsonString(out, value.text);
        else
            appendInteger(out, value.integer);
        break;
    case ValueKind::Integer:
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
