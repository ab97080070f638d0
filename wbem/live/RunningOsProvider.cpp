/*
 * Links the operating system to its computer system, building both object paths from a single host
 * identity.
 */
#include "wbem/live/RunningOsProvider.h"

#include "wbem/live/HostIdentity.h"
#include "wbem/live/OnceCursor.h"

namespace zv::wbem::live {

std::unique_ptr<InstanceCursor> RunningOsProvider::open() {
    // Copying the member frees the lambda from the provider's lifetime.
    return makeOnceCursor([sources = sources_](Instance& instance) {
        const HostIdentity host = readHostIdentity(sources);
        instance.set(u"Antecedent", CimValue::text(operatingSystemPath(host)));
        instance.set(u"Dependent", CimValue::text(computerSystemPath(host)));
    });
}

} // namespace zv::wbem::live
