/*
 * Keeps bytes in order across two places: the scratch file has the older ones, memory those
 * appended since the last spill. So the file is read back before memory is handed out, after which
 * the object is empty and can be used again.
 */
#include "reader/common/HeldBytes.h"

namespace zv::reader {

namespace {

constexpr std::size_t kReadBack = 1 << 20;

} // namespace

std::uint32_t HeldBytes::spill() {
    if (memory_.size() <= bound_)
        return error_;
    if (error_ == 0 && !scratch_) {
        scratch_ = std::make_unique<platform::ScratchFile>();
        error_ = scratch_->create();
    }
    if (error_ == 0)
        error_ = scratch_->write(memory_.data(), memory_.size());
    // Cleared after a failed write too, so memory stays bounded; the kept error then stops handOut
    // from giving out a part.
    memory_.clear();
    return error_;
}

std::uint32_t HeldBytes::handOut(const Out& out) {
    std::uint32_t error = error_;
    if (error == 0 && scratch_) {
        error = scratch_->rewind();
        const std::unique_ptr<char[]> buffer(new char[kReadBack]);
        while (error == 0) {
            std::size_t got = 0;
            error = scratch_->read(buffer.get(), kReadBack, got);
            if (error != 0 || got == 0)
                break;
            error = out(std::string_view(buffer.get(), got));
        }
    }
    if (error == 0 && !memory_.empty())
        error = out(memory_);
    clear();
    return error;
}

void HeldBytes::clear() {
    memory_.clear();
    scratch_.reset();
    error_ = 0;
}

} // namespace zv::reader
