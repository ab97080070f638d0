#pragma once
// Placeholder for the shared document parser's instance types, until the
// parser itself is merged.

#include <string>
#include <vector>

namespace zv::document {
struct ParsedProperty {
    std::u16string name;
    std::u16string type;
    bool array = false;
    bool null = false;
    std::vector<std::u16string> values;
};
struct ParsedInstance {
    std::u16string className;
    std::u16string path;
    std::u16string server;
    std::vector<ParsedProperty> properties;
};
} // namespace zv::document
