#pragma once
// ZVX_Processor: one instance per logical processor of /proc/cpuinfo.

#include <memory>
#include <utility>

#include "wbem/Provider.h"
#include "wbem/live/LiveSources.h"

namespace zv::wbem::live {

class ProcessorProvider final : public Provider {
public:
    explicit ProcessorProvider(LiveSources sources) : sources_(std::move(sources)) {}
    std::unique_ptr<InstanceCursor> open() override;

private:
    LiveSources sources_;
};

} // namespace zv::wbem::live
