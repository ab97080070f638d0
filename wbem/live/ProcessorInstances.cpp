// ZVX_Processor: one instance per logical processor of /proc/cpuinfo.

#include "wbem/live/LiveClassTable.h"

#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "wbem/live/HostIdentity.h"
#include "wbem/live/LiveFiles.h"
#include "wbem/live/ParagraphReader.h"
#include "wbem/live/ProcessorFamily.h"

namespace zv::wbem::live {

namespace {

constexpr std::uint64_t kEnabled = 2;
constexpr std::uint64_t kCpuEnabled = 1;

// Raw text of one cpuinfo paragraph. An empty optional means that the key was absent or had no
// value.
struct CpuParagraph {
    std::optional<std::string> processor, modelName, vendor, stepping, mhz;
};

// Collects the known keys of one paragraph and ignores other lines. When a key repeats, its last
// non-empty value wins.
CpuParagraph parse(const std::vector<std::string>& lines) {
    CpuParagraph cpu;
    // Holds the name found under one of the alternative keys. It is kept apart until the end so
    // that "model name" takes precedence wherever it stands in the paragraph.
    std::optional<std::string> otherName;
    for (const std::string& line : lines) {
        std::string_view key, value;
        if (!splitField(line, ':', key, value))
            continue;
        std::optional<std::string>* target = nullptr;
        if (key == "processor")
            target = &cpu.processor;
        else if (key == "model name")
            target = &cpu.modelName;
        else if (key == "Processor" || key == "cpu model" || key == "cpu")
            target = &otherName;
        else if (key == "vendor_id")
            target = &cpu.vendor;
        else if (key == "stepping")
            target = &cpu.stepping;
        else if (key == "cpu MHz")
            target = &cpu.mhz;
        if (target != nullptr && !value.empty())
            *target = std::string(value);
    }
    if (!cpu.modelName)
        cpu.modelName = otherName;
    return cpu;
}

// Adding 500 rounds to the nearest megahertz: 2899999 kHz gives 2900, where plain division would
// give 2899.
std::optional<std::uint64_t> megahertzFromKilohertz(const std::filesystem::path& path) {
    const std::optional<std::uint64_t> khz = readUnsigned(path);
    if (!khz)
        return std::nullopt;
    return (*khz + 500) / 1000;
}

// Accepts the text only when all of it is a number, so "2400 MHz" is refused. "2893.202" gives
// 2893.
std::optional<std::uint64_t> megahertzFromText(const std::optional<std::string>& text) {
    if (!text)
        return std::nullopt;
    double mhz = 0;
    const char* end = text->data() + text->size();
    const auto [ptr, ec] = std::from_chars(text->data(), end, mhz);
    // The negated comparison also refuses NaN, which from_chars can produce and which "mhz < 0"
    // would let through. The upper bound keeps infinity out and the value within the range of
    // llround.
    if (ec != std::errc() || ptr != end || !(mhz >= 0) || mhz > 4.0e9)
        return std::nullopt;
    return static_cast<std::uint64_t>(std::llround(mhz));
}

// Yields an instance for each cpuinfo paragraph that has a numeric "processor" value. The host
// identity is read once, before the first paragraph.
class ProcessorCursor final : public InstanceCursor {
public:
    explicit ProcessorCursor(const LiveSources& sources)
        : sources_(sources), host_(readHostIdentity(sources)), reader_(sources.proc / "cpuinfo") {}

    bool next(Instance& instance) override {
        std::vector<std::string> lines;
        while (reader_.next(lines)) {
            const CpuParagraph cpu = parse(lines);
            // Some architectures end the file with a machine paragraph.
            if (!cpu.processor || !parseUnsigned(*cpu.processor))
                continue;
            instance.values.clear();
            fill(cpu, instance);
            return true;
        }
        return false;
    }

private:
    // Needs cpu.processor to be set, which next() has checked; it is dereferenced here without
    // another test.
    void fill(const CpuParagraph& cpu, Instance& instance) const {
        LiveValues<kProcessorClass> values(instance);
        const std::string index = *cpu.processor;
        // Processor "3" leads to devices/system/cpu/cpu3/cpufreq below the sys directory.
        const auto cpufreq = sources_.sys / "devices" / "system" / "cpu" / ("cpu" + index) / "cpufreq";
        values.set<u"Name">(textOrNull(cpu.modelName));
        values.set<u"EnabledState">(CimValue::unsignedInteger(kEnabled));
        values.set<u"SystemCreationClassName">(CimValue::text(kComputerSystemClass));
        values.set<u"SystemName">(CimValue::text(host_.systemName));
        values.set<u"CreationClassName">(CimValue::text(kProcessorClass));
        values.set<u"DeviceID">(textValue("CPU" + index));
        values.set<u"Role">(CimValue::text(u"Central Processor"));
        values.set<u"Family">(CimValue::unsignedInteger(cpu.modelName ? processorFamily(*cpu.modelName)
                                                                        : kProcessorFamilyUnknown));
        values.set<u"MaxClockSpeed">(unsignedOrNull(megahertzFromKilohertz(cpufreq / "cpuinfo_max_freq")));
        // The cpufreq value is preferred, and the "cpu MHz" text of cpuinfo steps in when it
        // cannot be read. The maximum speed has no such second source.
        std::optional<std::uint64_t> current = megahertzFromKilohertz(cpufreq / "scaling_cur_freq");
        if (!current)
            current = megahertzFromText(cpu.mhz);
        values.set<u"CurrentClockSpeed">(unsignedOrNull(current));
        values.set<u"Stepping">(textOrNull(cpu.stepping));
        // The kernel lists only processors that are online.
        values.set<u"CPUStatus">(CimValue::unsignedInteger(kCpuEnabled));
        values.set<u"Manufacturer">(textOrNull(cpu.vendor));
    }

    LiveSources sources_;
    HostIdentity host_;
    // Keeps the file position between calls, so each next() resumes after the paragraph that the
    // previous one consumed.
    ParagraphReader reader_;
};

} // namespace

// When cpuinfo cannot be opened a cursor is still returned, and its first next() gives false.
std::unique_ptr<InstanceCursor> openProcessors(const LiveSources& sources) {
    return std::make_unique<ProcessorCursor>(sources);
}

} // namespace zv::wbem::live
