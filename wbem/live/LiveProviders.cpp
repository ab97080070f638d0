/*
 * Builds the list that ties each live class name to the provider answering for it. Every provider
 * is constructed here from the same sources, so a caller that swaps the roots or machine calls
 * changes them all at once. Nothing is kept between calls: each call makes new provider objects,
 * owned by the returned list.
 */
#include "wbem/live/LiveProviders.h"

#include "wbem/live/ComputerSystemProvider.h"
#include "wbem/live/LiveClassNames.h"
#include "wbem/live/LocalFileSystemProvider.h"
#include "wbem/live/NetworkPortProvider.h"
#include "wbem/live/OperatingSystemProvider.h"
#include "wbem/live/ProcessProvider.h"
#include "wbem/live/ProcessorProvider.h"
#include "wbem/live/RunningOsProvider.h"
#include "wbem/live/SoftwareIdentityProvider.h"

namespace zv::wbem::live {

std::vector<NamedProvider> makeLiveProviders(const LiveSources& sources) {
    std::vector<NamedProvider> all;
    // The entries are appended one by one because a unique_ptr member makes them move-only, which
    // rules out a braced initializer list for the vector.
    all.push_back({kComputerSystemClass, std::make_unique<ComputerSystemProvider>(sources)});
    all.push_back({kOperatingSystemClass, std::make_unique<OperatingSystemProvider>(sources)});
    all.push_back({kProcessorClass, std::make_unique<ProcessorProvider>(sources)});
    all.push_back({kLocalFileSystemClass, std::make_unique<LocalFileSystemProvider>(sources)});
    all.push_back({kNetworkPortClass, std::make_unique<NetworkPortProvider>(sources)});
    all.push_back({kProcessClass, std::make_unique<ProcessProvider>(sources)});
    all.push_back({kSoftwareIdentityClass, std::make_unique<SoftwareIdentityProvider>(sources)});
    all.push_back({kRunningOsClass, std::make_unique<RunningOsProvider>(sources)});
    return all;
}

} // namespace zv::wbem::live
