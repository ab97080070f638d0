#pragma once
// Bytes held until it is known whether they count: in memory up to a
// bound, beyond it in a scratch file in the temporary folder, so that what
// is held never grows the process with its size.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/ScratchFile.h"

namespace zv::reader {

class HeldBytes {
public:
    // Takes a piece of what was held, in order; 0 or a system error code,
    // which ends the handing out.
    using Out = std::function<std::uint32_t(std::string_view)>;

    explicit HeldBytes(std::size_t memoryBound) : bound_(memoryBound) {}

    // Appended to directly; `spill` moves it to the scratch file once it
    // holds more than the bound.
    std::string& text() { return memory_; }
    // 0 or the system error code of the scratch file; after an error
    // nothing more is held (and the error stays until `clear`).
    std::uint32_t spill();
    // Everything held, in order, then nothing is; 0 or the first error.
    std::uint32_t handOut(const Out& out);
    void clear();
    bool spilled() const { return scratch_ != nullptr; }

private:
    std::size_t bound_;
    std::string memory_;
    std::unique_ptr<platform::ScratchFile> scratch_;
    std::uint32_t error_ = 0;
};

} // namespace zv::reader
