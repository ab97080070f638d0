/*
 * Pairs a private copy of the live sources with open(), whose cursor reads the machine only when
 * its first instance is asked for.
 */
#pragma once
// ZVX_OperatingSystem: the running kernel and distribution.

#include <memory>
#include <utility>

#include "wbem/Provider.h"
#include "wbem/live/LiveSources.h"

namespace zv::wbem::live {

class OperatingSystemProvider final : public Provider {
public:
    explicit OperatingSystemProvider(LiveSources sources) : sources_(std::move(sources)) {}
    std::unique_ptr<InstanceCursor> open() override;

private:
    LiveSources sources_;
};

} // namespace zv::wbem::live
