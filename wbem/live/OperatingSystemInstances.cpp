// ZVX_OperatingSystem: the running kernel and distribution.

#include "wbem/live/LiveClassTable.h"

#include <sstream>

#include "wbem/live/DmtfTime.h"
#include "wbem/live/HostIdentity.h"
#include "wbem/live/LiveFiles.h"
#include "wbem/live/OnceCursor.h"
#include "wbem/live/OsRelease.h"
#include "wbem/live/ParagraphReader.h"
#include "wbem/live/ProcTables.h"

namespace zv::wbem::live {

namespace {

// Published as OSType without any probing, as is the enabled state below.
constexpr std::uint64_t kOsTypeLinux = 36;
constexpr std::uint64_t kEnabled = 2;

using OsValues = LiveValues<kOperatingSystemClass>;

// Passes the number on unconverted, so callers must supply KiB already. A missing number is handed
// over as missing, not as zero.
template <FixedText Name>
void setKiB(OsValues& values, std::optional<std::uint64_t> kib) {
    values.set<Name>(unsignedOrNull(kib));
}

// Needs both parts: if swap is unknown the total is unknown too, since memory alone would pass for
// a complete figure.
std::optional<std::uint64_t> sum(std::optional<std::uint64_t> a, std::optional<std::uint64_t> b) {
    if (!a || !b)
        return std::nullopt;
    return *a + *b;
}

// Takes the first three numbers of a line such as "0.20 0.18 0.12 1/80 11206" and ignores the
// rest. If parsing stops early, the averages already read are kept and the others become null.
void setLoadAverages(const LiveSources& sources, OsValues& values) {
    std::string line;
    std::optional<double> load[3];
    if (readLine(sources.proc / "loadavg", line)) {
        std::istringstream in(line);
        // The kernel writes a decimal point, which a global locale with a decimal comma would fail
        // to parse.
        in.imbue(std::locale::classic());
        for (auto& value : load) {
            double v = 0;
            if (!(in >> v))
                break;
            value = v;
        }
    }
    const auto real = [](std::optional<double> v) { return v ? CimValue::real(*v) : CimValue::null(); };
    values.set<u"LoadAverage1">(real(load[0]));
    values.set<u"LoadAverage5">(real(load[1]));
    values.set<u"LoadAverage15">(real(load[2]));
}

// Fills the single instance from several independent sources. Each may fail by itself, costing
// only its own properties and not the row.
void fill(const LiveSources& sources, Instance& instance) {
    OsValues values(instance);
    const OsRelease release = readOsRelease(sources);
    // Reuses the release data just parsed, so the identity and the caption rest on the same
    // reading.
    const HostIdentity host = readHostIdentity(sources, release);
    platform::KernelIdentity kernel;
    // The kernel fields may be used only when this is true, hence the test at each use.
    const bool haveKernel = sources.machine.kernelIdentity != nullptr && sources.machine.kernelIdentity(kernel);

    // An empty PRETTY_NAME counts as missing and falls back to NAME; if that is empty as well, the
    // caption is null.
    std::optional<std::string> caption = release.get("PRETTY_NAME");
    if (!caption || caption->empty())
        caption = release.get("NAME");
    values.set<u"Caption">(caption && !caption->empty() ? textValue(*caption) : CimValue::null());
    values.set<u"CSCreationClassName">(CimValue::text(kComputerSystemClass));
    values.set<u"CSName">(CimValue::text(host.systemName));
    values.set<u"CreationClassName">(CimValue::text(kOperatingSystemClass));
    values.set<u"Name">(CimValue::text(host.osName));
    values.set<u"EnabledState">(CimValue::unsignedInteger(kEnabled));
    values.set<u"OSType">(CimValue::unsignedInteger(kOsTypeLinux));
    values.set<u"Version">(haveKernel ? textValue(kernel.release) : CimValue::null());
    values.set<u"OSArchitecture">(haveKernel ? textValue(kernel.machine) : CimValue::null());

    const std::optional<std::int64_t> boot = bootTime(sources);
    std::optional<std::u16string> bootText;
    if (boot)
        bootText = localDmtfDateTime(sources.machine, *boot, 0);
    values.set<u"LastBootUpTime">(bootText ? CimValue::text(*bootText) : CimValue::null());

    platform::WallClock now;
    platform::CalendarTime local;
    // The order is needed: the calendar call takes the seconds that the wall clock call has just
    // written. Failure of either leaves both properties unset.
    if (sources.machine.wallClock != nullptr && sources.machine.wallClock(now) &&
        sources.machine.localCalendar != nullptr && sources.machine.localCalendar(now.unixSeconds, local)) {
        values.set<u"LocalDateTime">(CimValue::text(dmtfDateTime(local, now.microseconds)));
        values.set<u"CurrentTimeZone">(CimValue::integer(local.utcOffsetMinutes));
    }

    values.set<u"NumberOfProcesses">(unsignedOrNull(countProcesses(sources)));

    const MemoryInfo memory = readMemoryInfo(sources);
    setKiB<u"TotalSwapSpaceSize">(values, memory.swapTotal);
    // Virtual memory is RAM plus swap: 16000000 and 2000000 KiB give 18000000. The free figure
    // pairs available memory with free swap in the same way.
    setKiB<u"TotalVirtualMemorySize">(values, sum(memory.memTotal, memory.swapTotal));
    setKiB<u"FreeVirtualMemory">(values, sum(memory.memAvailable, memory.swapFree));
    setKiB<u"FreePhysicalMemory">(values, memory.memAvailable);
    setKiB<u"TotalVisibleMemorySize">(values, memory.memTotal);
    // Swap is the only paging space counted here, so these two repeat the swap numbers.
    setKiB<u"SizeStoredInPagingFiles">(values, memory.swapTotal);
    setKiB<u"FreeSpaceInPagingFiles">(values, memory.swapFree);
    setLoadAverages(sources, values);
}

} // namespace

// The lambda holds a copy of the sources, so the cursor may outlive the argument. Nothing is read
// until the first next().
std::unique_ptr<InstanceCursor> openOperatingSystem(const LiveSources& sources) {
    return makeOnceCursor([sources](Instance& instance) { fill(sources, instance); });
}

} // namespace zv::wbem::live
