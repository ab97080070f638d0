#pragma once
// An object reference taken apart into the texts its markup is made of.

#include <string_view>
#include <vector>

namespace zv {

// The names stand as the path has them, and never need escaping: a path
// whose host, namespace, class or key names hold markup or characters XML
// forbids is refused. The key values have the path's escapes undone and
// are plain text, to be escaped where they are written.
struct ReferencePath {
    struct Key {
        std::u16string_view name;
        std::u16string_view value;
    };
    std::u16string_view host;
    std::u16string_view nameSpace;
    std::u16string_view className;
    std::vector<Key> keys;
};

} // namespace zv
