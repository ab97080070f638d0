/*
 * Packs instances into flat UTF-16 strings and unpacks them again. add writes texts, counts and
 * flags in a fixed order and get reads them back in the same order, so the two must change
 * together. Property names and types are not in the string: it holds an index into names_, which
 * is only appended to, so earlier indexes stay valid.
 */
#include "reader/drift/HeldInstances.h"

namespace zv::reader::drift {

namespace {

enum : char16_t { kArray = 1, kNull = 2 };

// Low half first: 70000 becomes 4464 and 1. Two units are all there is, so a number must stay
// below 2 to the 32nd.
void putNumber(std::u16string& out, std::size_t n) {
    out.push_back(static_cast<char16_t>(n & 0xFFFF));
    out.push_back(static_cast<char16_t>((n >> 16) & 0xFFFF));
}

void putText(std::u16string& out, const std::u16string& text) {
    putNumber(out, text.size());
    out += text;
}

std::size_t takeNumber(const std::u16string& in, std::size_t& at) {
    const std::size_t n = static_cast<std::size_t>(in[at]) | (static_cast<std::size_t>(in[at + 1]) << 16);
    at += 2;
    return n;
}

void takeText(const std::u16string& in, std::size_t& at, std::u16string& text) {
    const std::size_t n = takeNumber(in, at);
    text.assign(in, at, n);
    at += n;
}

} // namespace

// Tries the name used last at this place before building a key, which saves a string and a lookup
// when instances have the same properties in the same order.
std::uint32_t HeldInstances::nameOf(const document::ParsedProperty& property, std::size_t place) {
    if (place < lastNames_.size()) {
        const auto& [name, type] = names_[lastNames_[place]];
        if (name == property.name && type == property.type)
            return lastNames_[place];
    } else {
        lastNames_.resize(place + 1);
    }
    std::u16string key = property.name;
    key.push_back(u'\0');
    key += property.type;
    const auto [at, fresh] = nameIndex_.try_emplace(std::move(key), static_cast<std::uint32_t>(names_.size()));
    if (fresh)
        names_.emplace_back(property.name, property.type);
    lastNames_[place] = at->second;
    return at->second;
}

std::size_t HeldInstances::add(const document::ParsedInstance& instance) {
    std::u16string packed;
    putText(packed, instance.className);
    putText(packed, instance.path);
    putText(packed, instance.server);
    putNumber(packed, instance.properties.size());
    for (std::size_t i = 0; i < instance.properties.size(); ++i) {
        const document::ParsedProperty& p = instance.properties[i];
        // A property with the single value abc takes ten units: two for the name index, one for
        // the flags, two for the count, two for the length and three for the text.
        putNumber(packed, nameOf(p, i));
        packed.push_back(static_cast<char16_t>((p.array ? kArray : 0) | (p.null ? kNull : 0)));
        putNumber(packed, p.values.size());
        for (const std::u16string& v : p.values)
            putText(packed, v);
    }
    packed.shrink_to_fit();
    packed_.push_back(std::move(packed));
    return packed_.size() - 1;
}

// index must be below size(). Each field written by add is overwritten in out, so none of them
// keeps a value from the instance unpacked before.
void HeldInstances::get(std::size_t index, document::ParsedInstance& out) const {
    const std::u16string& in = packed_[index];
    std::size_t at = 0;
    takeText(in, at, out.className);
    takeText(in, at, out.path);
    takeText(in, at, out.server);
    out.properties.resize(takeNumber(in, at));
    for (document::ParsedProperty& p : out.properties) {
        const auto& [name, type] = names_[takeNumber(in, at)];
        p.name = name;
        p.type = type;
        const char16_t flags = in[at++];
        p.array = (flags & kArray) != 0;
        p.null = (flags & kNull) != 0;
        p.values.resize(takeNumber(in, at));
        for (std::u16string& v : p.values)
            takeText(in, at, v);
    }
}

} // namespace zv::reader::drift
