/*
 * Packs each instance into a record, a 32-bit length followed by the fields, and unpacks the
 * records in the order they were added. add and Unpacker follow the same layout, which carries no
 * field tags, so the two must change together. HeldBytes keeps the bytes in between and gives them
 * back in pieces, which handOut joins until a record is whole.
 */
#include "reader/source/InstanceSpool.h"

#include <cstring>
#include <string>

namespace zv::reader {

namespace {

using document::ParsedInstance;
using document::ParsedProperty;

enum : unsigned char { kArray = 1, kNull = 2 };

// In the machine's own byte order, which number() reads back with the same kind of copy.
void putNumber(std::string& out, std::uint32_t n) {
    char bytes[4];
    std::memcpy(bytes, &n, sizeof n);
    out.append(bytes, sizeof bytes);
}

void putText(std::string& out, const std::u16string& text) {
    // Counts UTF-16 units, not bytes: "ab" is written as 2 and then four bytes.
    putNumber(out, static_cast<std::uint32_t>(text.size()));
    out.append(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(char16_t));
}

// Reads from a record known to be whole.
struct Unpacker {
    const char* at;

    std::uint32_t number() {
        std::uint32_t n = 0;
        std::memcpy(&n, at, sizeof n);
        at += sizeof n;
        return n;
    }
    void text(std::u16string& out) {
        out.resize(number());
        std::memcpy(out.data(), at, out.size() * sizeof(char16_t));
        at += out.size() * sizeof(char16_t);
    }
    // `out` still holds the record before, so each field is overwritten and each resize drops what
    // a longer one left behind.
    void instance(ParsedInstance& out) {
        text(out.className);
        text(out.path);
        text(out.server);
        out.properties.resize(number());
        for (ParsedProperty& p : out.properties) {
            text(p.name);
            text(p.type);
            const auto flags = static_cast<unsigned char>(*at++);
            p.array = (flags & kArray) != 0;
            p.null = (flags & kNull) != 0;
            p.values.resize(number());
            for (std::u16string& v : p.values)
                text(v);
        }
    }
};

} // namespace

std::uint32_t InstanceSpool::add(const ParsedInstance& instance) {
    std::string& out = bytes_.text();
    const std::size_t start = out.size();
    putNumber(out, 0); // the record's length, once known
    putText(out, instance.className);
    putText(out, instance.path);
    putText(out, instance.server);
    putNumber(out, static_cast<std::uint32_t>(instance.properties.size()));
    for (const ParsedProperty& p : instance.properties) {
        putText(out, p.name);
        putText(out, p.type);
        out.push_back(static_cast<char>((p.array ? kArray : 0) | (p.null ? kNull : 0)));
        putNumber(out, static_cast<std::uint32_t>(p.values.size()));
        for (const std::u16string& v : p.values)
            putText(out, v);
    }
    // The length leaves out its own four bytes: an instance with empty strings and no properties
    // has a length of 16 and takes 20 bytes. `start` is an offset because the string may move as
    // it grows.
    const auto length = static_cast<std::uint32_t>(out.size() - start - 4);
    std::memcpy(out.data() + start, &length, sizeof length);
    // Comes only after the length is filled in, while the whole record is still in text().
    return bytes_.spill();
}

std::uint32_t InstanceSpool::handOut(const Take& take) {
    // A record may lie across the pieces handed out.
    std::string pending;
    const std::uint32_t error = bytes_.handOut([&](std::string_view piece) {
        pending.append(piece);
        std::size_t at = 0;
        for (;;) {
            std::uint32_t length = 0;
            if (pending.size() - at < sizeof length)
                break;
            std::memcpy(&length, pending.data() + at, sizeof length);
            // The check above found four bytes, so neither subtraction wraps. A record still short
            // stays in `pending` for the next piece.
            if (pending.size() - at - sizeof length < length)
                break;
            Unpacker{pending.data() + at + sizeof length}.instance(unpacked_);
            take(unpacked_);
            at += sizeof length + length;
        }
        // Removes the finished records in one go, leaving the start of a split one at the front.
        pending.erase(0, at);
        return std::uint32_t{0};
    });
    return error;
}

void InstanceSpool::clear() {
    bytes_.clear();
}

} // namespace zv::reader
