#pragma once
// The instances of a document read before it is known whom they belong
// to (its host comes with one of them): held in order, packed, in memory
// up to a bound and beyond it in a scratch file, and handed on once it is
// known, so that the document is read once and memory stays bounded.

#include <cstddef>
#include <cstdint>
#include <functional>

#include "document/DocumentParser.h"
#include "reader/common/HeldBytes.h"

namespace zv::reader {

class InstanceSpool {
public:
    using Take = std::function<void(const document::ParsedInstance&)>;

    // 0 or the system error code of the scratch file.
    std::uint32_t add(const document::ParsedInstance& instance);
    // Every instance held, in order; then none is. 0 or the error of the
    // scratch file.
    std::uint32_t handOut(const Take& take);
    void clear();

private:
    static constexpr std::size_t kMemoryBound = 16u << 20;

    HeldBytes bytes_{kMemoryBound};
    document::ParsedInstance unpacked_;
};

} // namespace zv::reader
