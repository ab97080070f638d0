#include "reader/values/InstanceIdentity.h"

#include <cstdio>

#include "reader/values/TypedValue.h"

namespace zv::reader::values {

namespace {

// FNV-1a over the units, with a separator the texts cannot hold.
void mix(std::uint64_t& hash, std::u16string_view text) {
    for (const char16_t c : text) {
        hash = (hash ^ (c & 0xFFu)) * 0x100000001b3ull;
        hash = (hash ^ (c >> 8)) * 0x100000001b3ull;
    }
    hash = (hash ^ 0x1FFu) * 0x100000001b3ull;
}

} // namespace

void InstanceIdentities::identify(const document::ParsedInstance& instance, InstanceIdentity& identity) {
    if (!instance.path.empty()) {
        identity.key = foldedName(instance.path);
        identity.keyless = false;
        return;
    }
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const document::ParsedProperty& p : instance.properties) {
        mix(hash, foldedName(p.name));
        mix(hash, p.null ? u"\u0001" : p.type);
        for (const std::u16string& v : p.values)
            mix(hash, v);
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    std::u16string key = foldedName(instance.className) + u"#";
    for (const char* c = hex; *c != 0; ++c)
        key.push_back(static_cast<char16_t>(*c));
    const std::uint32_t ordinal = keylessSeen_[key]++;
    key += u"#";
    for (const char c : std::to_string(ordinal))
        key.push_back(static_cast<char16_t>(c));
    identity.key = std::move(key);
    identity.keyless = true;
}

} // namespace zv::reader::values
