#pragma once
// ZVX_RunningOS: the operating system running on the computer system.

#include <memory>
#include <utility>

#include "wbem/Provider.h"
#include "wbem/live/LiveSources.h"

namespace zv::wbem::live {

class RunningOsProvider final : public Provider {
public:
    explicit RunningOsProvider(LiveSources sources) : sources_(std::move(sources)) {}
    std::unique_ptr<InstanceCursor> open() override;

private:
    LiveSources sources_;
};

} // namespace zv::wbem::live
