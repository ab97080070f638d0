/*
 * Declares a provider that takes its LiveSources by value and keeps them as a member, so the
 * caller's own object may go away.
 */
#pragma once
// ZVX_ComputerSystem: the machine itself.

#include <memory>
#include <utility>

#include "wbem/Provider.h"
#include "wbem/live/LiveSources.h"

namespace zv::wbem::live {

class ComputerSystemProvider final : public Provider {
public:
    explicit ComputerSystemProvider(LiveSources sources) : sources_(std::move(sources)) {}
    std::unique_ptr<InstanceCursor> open() override;

private:
    LiveSources sources_;
};

} // namespace zv::wbem::live
