/*
 * Supplies the single instance that describes the computer itself. open only builds a cursor; the
 * files are read when that cursor calls fill, which takes the names from readHostIdentity, adds
 * fixed values and then looks up the machine id and the hardware names.
 */
#include "wbem/live/ComputerSystemProvider.h"

#include "wbem/live/HostIdentity.h"
#include "wbem/live/LiveClassNames.h"
#include "wbem/live/LiveFiles.h"
#include "wbem/live/OnceCursor.h"

namespace zv::wbem::live {

namespace {

constexpr std::uint64_t kEnabled = 2;
constexpr std::uint64_t kNotDedicated = 0;

void fill(const LiveSources& sources, Instance& instance) {
    const HostIdentity host = readHostIdentity(sources);
    instance.set(u"Caption", CimValue::text(host.systemName));
    instance.set(u"CreationClassName", CimValue::text(kComputerSystemClass));
    instance.set(u"Name", CimValue::text(host.systemName));
    // A host name is a DNS-style name.
    instance.set(u"NameFormat", CimValue::text(u"IP"));
    instance.set(u"EnabledState", CimValue::unsignedInteger(kEnabled));
    // A general-purpose system; Linux gives no role to report.
    instance.set(u"Dedicated", CimValue::array({CimValue::Scalar(kNotDedicated)}));
    // Without a machine id neither property is set, so the identifier and its description cannot
    // get out of step.
    if (auto id = readTrimmedLine(sources.etc / "machine-id")) {
        instance.set(u"OtherIdentifyingInfo", CimValue::array({CimValue::Scalar(widen(*id))}));
        instance.set(u"IdentifyingDescriptions",
                     CimValue::array({CimValue::Scalar(std::u16string(u"machine-id"))}));
    }
    const auto dmi = sources.sys / "class" / "dmi" / "id";
    // Unlike the machine id, a missing line does not skip the property: textOrNull turns the
    // optional into the value.
    instance.set(u"Manufacturer", textOrNull(readTrimmedLine(dmi / "sys_vendor")));
    instance.set(u"Model", textOrNull(readTrimmedLine(dmi / "product_name")));
}

} // namespace

std::unique_ptr<InstanceCursor> ComputerSystemProvider::open() {
    // The lambda holds its own copy of sources_, so the cursor does not depend on the provider
    // staying alive.
    return makeOnceCursor([sources = sources_](Instance& instance) { fill(sources, instance); });
}

} // namespace zv::wbem::live
