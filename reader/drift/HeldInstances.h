#pragma once
// The instances of the side held, each packed into one string of its own:
// property names and types are kept once for all instances, and the values
// follow one another with their lengths, so that what is held is little
// more than the values' text.

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "document/DocumentParser.h"

namespace zv::reader::drift {

class HeldInstances {
public:
    std::size_t add(const document::ParsedInstance& instance);
    // The instance as it was added; `out` is reused.
    void get(std::size_t index, document::ParsedInstance& out) const;
    std::size_t size() const { return packed_.size(); }

private:
    // The index of a property's name and type; `place` is its place in
    // its instance, where the last instance mostly had the same one.
    std::uint32_t nameOf(const document::ParsedProperty& property, std::size_t place);

    std::vector<std::u16string> packed_;
    std::vector<std::pair<std::u16string, std::u16string>> names_; // name, type
    std::unordered_map<std::u16string, std::uint32_t> nameIndex_;
    std::vector<std::uint32_t> lastNames_; // by place, of the last instance added
};

} // namespace zv::reader::drift
