#pragma once
// ZVX_SoftwareIdentity: installed packages of the dpkg status database,
// read one paragraph at a time.

#include <memory>
#include <utility>

#include "wbem/Provider.h"
#include "wbem/live/LiveSources.h"

namespace zv::wbem::live {

class SoftwareIdentityProvider final : public Provider {
public:
    explicit SoftwareIdentityProvider(LiveSources sources) : sources_(std::move(sources)) {}
    std::unique_ptr<InstanceCursor> open() override;

private:
    LiveSources sources_;
};

} // namespace zv::wbem::live
