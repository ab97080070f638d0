// ZVX_ComputerSystem: the machine itself.

#include "wbem/live/LiveClassTable.h"

#include "wbem/live/HostIdentity.h"
#include "wbem/live/LiveFiles.h"
#include "wbem/live/OnceCursor.h"

namespace zv::wbem::live {

namespace {

constexpr std::uint64_t kEnabled = 2;
constexpr std::uint64_t kNotDedicated = 0;

// Reads the host afresh on each call, so an instance shows the machine as it is when the cursor
// fills it.
void fill(const LiveSources& sources, Instance& instance) {
    LiveValues<kComputerSystemClass> values(instance);
    const HostIdentity host = readHostIdentity(sources);
    values.set<u"Caption">(CimValue::text(host.systemName));
    // Holds this class's own name, not that of the CIM class which declares the property.
    values.set<u"CreationClassName">(CimValue::text(kComputerSystemClass));
    values.set<u"Name">(CimValue::text(host.systemName));
    // A host name is a DNS-style name.
    values.set<u"NameFormat">(CimValue::text(u"IP"));
    values.set<u"EnabledState">(CimValue::unsignedInteger(kEnabled));
    // A general-purpose system; Linux gives no role to report.
    values.set<u"Dedicated">(CimValue::array({CimValue::Scalar(kNotDedicated)}));
    // Both arrays are set together or not at all, so that entry 0 of the second names the kind of
    // identifier in entry 0 of the first.
    if (auto id = readTrimmedLine(sources.etc / "machine-id")) {
        values.set<u"OtherIdentifyingInfo">(CimValue::array({CimValue::Scalar(widen(*id))}));
        values.set<u"IdentifyingDescriptions">(
            CimValue::array({CimValue::Scalar(std::u16string(u"machine-id"))}));
    }
    const auto dmi = sources.sys / "class" / "dmi" / "id";
    // These two are set even when the file gives no line; textOrNull receives that empty result.
    values.set<u"Manufacturer">(textOrNull(readTrimmedLine(dmi / "sys_vendor")));
    values.set<u"Model">(textOrNull(readTrimmedLine(dmi / "product_name")));
}

} // namespace

std::unique_ptr<InstanceCursor> openComputerSystem(const LiveSources& sources) {
    // Captures a copy of the sources, because the cursor may be used after the caller's reference
    // has ended.
    return makeOnceCursor([sources](Instance& instance) { fill(sources, instance); });
}

} // namespace zv::wbem::live
