#pragma once
// The provider of each live class.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "wbem/Provider.h"
#include "wbem/live/LiveSources.h"

namespace zv::wbem::live {

struct NamedProvider {
    std::u16string className;
    std::unique_ptr<Provider> provider;
};

std::vector<NamedProvider> makeLiveProviders(const LiveSources& sources);

} // namespace zv::wbem::live
