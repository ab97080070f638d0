/*
 * Ties a set of live sources to the cursor that open() returns; the provider holds its own copy,
 * so the caller's may go away.
 */
#pragma once
// ZVX_NetworkPort: one instance per network interface.

#include <memory>
#include <utility>

#include "wbem/Provider.h"
#include "wbem/live/LiveSources.h"

namespace zv::wbem::live {

class NetworkPortProvider final : public Provider {
public:
    explicit NetworkPortProvider(LiveSources sources) : sources_(std::move(sources)) {}
    std::unique_ptr<InstanceCursor> open() override;

private:
    LiveSources sources_;
};

} // namespace zv::wbem::live
