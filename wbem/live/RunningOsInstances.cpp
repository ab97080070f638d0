// ZVX_RunningOS: the operating system running on the computer system.

#include "wbem/live/LiveClassTable.h"

#include "wbem/live/HostIdentity.h"
#include "wbem/live/OnceCursor.h"

namespace zv::wbem::live {

std::unique_ptr<InstanceCursor> openRunningOs(const LiveSources& sources) {
    // The lambda holds its own copy of sources, as it may run after the caller's reference is
    // gone. Both paths come from one identity read and so describe the same host.
    return makeOnceCursor([sources](Instance& instance) {
        LiveValues<kRunningOsClass> values(instance);
        const HostIdentity host = readHostIdentity(sources);
        values.set<u"Antecedent">(CimValue::text(operatingSystemPath(host)));
        values.set<u"Dependent">(CimValue::text(computerSystemPath(host)));
    });
}

} // namespace zv::wbem::live
