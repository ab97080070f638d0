/*
 * Describes the running system as one instance, put together from the release file, proc and the
 * machine calls. open() reads nothing itself: it returns a cursor whose first next() runs fill()
 * and whose later ones report the end. Every open() thus leads to a new reading. Sources that
 * can't be read cost only the properties that depend on them, and the instance is still delivered.
 */
#include "wbem/live/OperatingSystemProvider.h"

#include <sstream>

#include "wbem/live/DmtfTime.h"
#include "wbem/live/HostIdentity.h"
#include "wbem/live/LiveClassNames.h"
#include "wbem/live/LiveFiles.h"
#include "wbem/live/OnceCursor.h"
#include "wbem/live/OsRelease.h"
#include "wbem/live/ParagraphReader.h"
#include "wbem/live/ProcTables.h"

namespace zv::wbem::live {

namespace {

constexpr std::uint64_t kOsTypeLinux = 36;
constexpr std::uint64_t kEnabled = 2;

// Does no scaling, so the caller's number must be in KiB. The optional is passed through to keep
// "unknown" distinct from zero.
void setKiB(Instance& instance, const char16_t* name, std::optional<std::uint64_t> kib) {
    instance.set(name, unsignedOrNull(kib));
}

// Gives no total unless both parts are known, because a partial sum could not be told from a real
// one.
std::optional<std::uint64_t> sum(std::optional<std::uint64_t> a, std::optional<std::uint64_t> b) {
    if (!a || !b)
        return std::nullopt;
    return *a + *b;
}

void setLoadAverages(const LiveSources& sources, Instance& instance) {
    std::string line;
    std::optional<double> load[3];
    if (readLine(sources.proc / "loadavg", line)) {
        std::istringstream in(line);
        // Fixes the decimal point, so that "0.20" parses the same under any global locale.
        in.imbue(std::locale::classic());
        for (auto& value : load) {
            double v = 0;
            // Stops at the first bad number; later slots stay empty and are published as null, as
            // they all are when the file can't be read.
            if (!(in >> v))
                break;
            value = v;
        }
    }
    // Must stay in the order of the fields in loadavg, since names and values are matched by
    // index.
    const char16_t* names[3] = {u"LoadAverage1", u"LoadAverage5", u"LoadAverage15"};
    for (int i = 0; i < 3; ++i)
        instance.set(names[i], load[i] ? CimValue::real(*load[i]) : CimValue::null());
}

void fill(const LiveSources& sources, Instance& instance) {
    const OsRelease release = readOsRelease(sources);
    // Takes the release parsed above instead of reading the file a second time.
    const HostIdentity host = readHostIdentity(sources, release);
    platform::KernelIdentity kernel;
    // A missing call and a failed one are treated alike: version and architecture become null.
    const bool haveKernel = sources.machine.kernelIdentity != nullptr && sources.machine.kernelIdentity(kernel);

    std::optional<std::string> caption = release.get("PRETTY_NAME");
    // Distributions may leave the long name out or empty; the short one then serves, and null if
    // neither has text.
    if (!caption || caption->empty())
        caption = release.get("NAME");
    instance.set(u"Caption", caption && !caption->empty() ? textValue(*caption) : CimValue::null());
    instance.set(u"CSCreationClassName", CimValue::text(kComputerSystemClass));
    instance.set(u"CSName", CimValue::text(host.systemName));
    instance.set(u"CreationClassName", CimValue::text(kOperatingSystemClass));
    instance.set(u"Name", CimValue::text(host.osName));
    instance.set(u"EnabledState", CimValue::unsignedInteger(kEnabled));
    instance.set(u"OSType", CimValue::unsignedInteger(kOsTypeLinux));
    instance.set(u"Version", haveKernel ? textValue(kernel.release) : CimValue::null());
    instance.set(u"OSArchitecture", haveKernel ? textValue(kernel.machine) : CimValue::null());

    const std::optional<std::int64_t> boot = bootTime(sources);
    std::optional<std::u16string> bootText;
    // The text stays empty if the boot time is unknown or its conversion fails, and both cases
    // publish null.
    if (boot)
        bootText = localDmtfDateTime(sources.machine, *boot, 0);
    instance.set(u"LastBootUpTime", bootText ? CimValue::text(*bootText) : CimValue::null());

    platform::WallClock now;
    platform::CalendarTime local;
    // Evaluated left to right: the calendar needs the seconds from the clock. Date and zone come
    // from one conversion, so they agree with each other.
    if (sources.machine.wallClock != nullptr && sources.machine.wallClock(now) &&
        sources.machine.localCalendar != nullptr && sources.machine.localCalendar(now.unixSeconds, local)) {
        instance.set(u"LocalDateTime", CimValue::text(dmtfDateTime(local, now.microseconds)));
        instance.set(u"CurrentTimeZone", CimValue::integer(local.utcOffsetMinutes));
    }

    instance.set(u"NumberOfProcesses", unsignedOrNull(countProcesses(sources)));

    const MemoryInfo memory = readMemoryInfo(sources);
    setKiB(instance, u"TotalSwapSpaceSize", memory.swapTotal);
    // Unlike the physical figures below, the virtual ones add swap: 8000000 KiB of memory and
    // 1000000 of swap make 9000000.
    setKiB(instance, u"TotalVirtualMemorySize", sum(memory.memTotal, memory.swapTotal));
    setKiB(instance, u"FreeVirtualMemory", sum(memory.memAvailable, memory.swapFree));
    setKiB(instance, u"FreePhysicalMemory", memory.memAvailable);
    setKiB(instance, u"TotalVisibleMemorySize", memory.memTotal);
    setKiB(instance, u"SizeStoredInPagingFiles", memory.swapTotal);
    setKiB(instance, u"FreeSpaceInPagingFiles", memory.swapFree);
    setLoadAverages(sources, instance);
}

} // namespace

std::unique_ptr<InstanceCursor> OperatingSystemProvider::open() {
    // Captures a copy of the sources and not the provider itself, so the cursor stays valid after
    // the provider is destroyed.
    return makeOnceCursor([sources = sources_](Instance& instance) { fill(sources, instance); });
}

} // namespace zv::wbem::live
