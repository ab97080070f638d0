#pragma once
// What makes an instance the same one in two snapshots of a host: its
// object path, compared without regard to case. An instance without a path
// (of a keyless class) has only its values: it is the class, a hash of its
// values and its place among the instances of the snapshot with the same
// two, so it can only appear and disappear, never change.

#include <cstdint>
#include <string>
#include <unordered_map>

#include "document/DocumentParser.h"

namespace zv::reader::values {

struct InstanceIdentity {
    std::u16string key;  // folded path, or "class#hash#ordinal" of a keyless one
    bool keyless = false;
};

// The identities of the instances of one snapshot, in document order.
class InstanceIdentities {
public:
    void identify(const document::ParsedInstance& instance, InstanceIdentity& identity);

private:
    std::unordered_map<std::u16string, std::uint32_t> keylessSeen_;
};

} // namespace zv::reader::values
