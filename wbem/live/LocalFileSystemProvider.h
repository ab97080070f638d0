#pragma once
// ZVX_LocalFileSystem: mounted file systems of block-device types.

#include <memory>
#include <utility>

#include "wbem/Provider.h"
#include "wbem/live/LiveSources.h"

namespace zv::wbem::live {

class LocalFileSystemProvider final : public Provider {
public:
    explicit LocalFileSystemProvider(LiveSources sources) : sources_(std::move(sources)) {}
    std::unique_ptr<InstanceCursor> open() override;

private:
    LiveSources sources_;
};

} // namespace zv::wbem::live
