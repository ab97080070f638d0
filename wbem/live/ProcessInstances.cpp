// ZVX_Process: running processes, read one /proc entry at a time.

#include "wbem/live/LiveClassTable.h"

#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "wbem/live/DmtfTime.h"
#include "wbem/live/HostIdentity.h"
#include "wbem/live/LiveFiles.h"
#include "wbem/live/ProcTables.h"
#include "wbem/live/ProcessStat.h"

namespace zv::wbem::live {

namespace {

// Walks the proc directory and yields an instance for each all-digit entry whose files can be
// read. Host identity, boot time, page size and tick rate are read once in the constructor and
// hold for the whole walk.
class ProcessCursor final : public InstanceCursor {
public:
    // A machine function that is not set gives 0, which fill() takes as unknown. The iterator's
    // constructor writes to ec_, so ec_ must stay declared before it_.
    explicit ProcessCursor(const LiveSources& sources)
        : sources_(sources), host_(readHostIdentity(sources)), bootTime_(bootTime(sources)),
          pageSize_(sources.machine.pageSize != nullptr ? sources.machine.pageSize() : 0),
          ticks_(sources.machine.clockTicksPerSecond != nullptr ? sources.machine.clockTicksPerSecond() : 0),
          it_(sources.proc, ec_) {}

    bool next(Instance& instance) override {
        // ec_ keeps an error from opening or advancing the directory, so such a failure ends the
        // walk and later calls return false too.
        for (const std::filesystem::directory_iterator end; !ec_ && it_ != end; it_.increment(ec_)) {
            const std::string name = it_->path().filename().string();
            if (!isProcessId(name))
                continue;
            const std::filesystem::path dir = it_->path();
            // Read everything first: a process that ends half-way is skipped.
            std::string statLine, commandLine;
            ProcessStat stat;
            if (!readFile(dir / "stat", statLine) || !parseProcessStat(statLine, stat) ||
                !readFile(dir / "cmdline", commandLine))
                continue;
            std::error_code linkError;
            // A link that cannot be read only costs the executable path; the process is still
            // reported, unlike after a failed read of stat or cmdline.
            const std::filesystem::path exe = std::filesystem::read_symlink(dir / "exe", linkError);
            // Cleared only after the reads have succeeded, so a skipped entry leaves the instance
            // as it was.
            instance.values.clear();
            fill(name, stat, std::move(commandLine), linkError ? std::nullopt : std::optional<std::string>(exe.string()),
                 instance);
            // The return bypasses the loop's own increment. Without this step the next call would
            // report the same process again.
            it_.increment(ec_);
            return true;
        }
        return false;
    }

private:
    void fill(const std::string& handle, const ProcessStat& stat, std::string commandLine,
              const std::optional<std::string>& executable, Instance& instance) const {
        LiveValues<kProcessClass> values(instance);
        values.set<u"Name">(textValue(stat.command));
        values.set<u"CSCreationClassName">(CimValue::text(kComputerSystemClass));
        values.set<u"CSName">(CimValue::text(host_.systemName));
        values.set<u"OSCreationClassName">(CimValue::text(kOperatingSystemClass));
        values.set<u"OSName">(CimValue::text(host_.osName));
        values.set<u"CreationClassName">(CimValue::text(kProcessClass));
        values.set<u"Handle">(textValue(handle));
        values.set<u"ExecutionState">(CimValue::unsignedInteger(executionState(stat.state)));
        if (bootTime_ && ticks_ != 0) {
            // The start time counts ticks since boot. At 100 ticks per second, 12345 ticks are 123
            // whole seconds, and the remaining 45 ticks become 450000 microseconds.
            const auto seconds = static_cast<std::int64_t>(stat.startTicks / ticks_);
            const auto micro = static_cast<std::int32_t>((stat.startTicks % ticks_) * 1000000u / ticks_);
            if (auto text = localDmtfDateTime(sources_.machine, *bootTime_ + seconds, micro))
                values.set<u"CreationDate">(CimValue::text(*text));
        }
        if (ticks_ != 0) {
            // Converts ticks to milliseconds. Multiplying first keeps the fraction: at 100 ticks
            // per second, 250 ticks give 2500, while dividing first would give 2000.
            values.set<u"KernelModeTime">(CimValue::unsignedInteger(stat.systemTicks * 1000u / ticks_));
            values.set<u"UserModeTime">(CimValue::unsignedInteger(stat.userTicks * 1000u / ticks_));
        }
        // A negative page count is left out, because the cast to unsigned would turn it into a
        // huge size. With pages of 4096 bytes, 300 pages give 1228800.
        if (pageSize_ != 0 && stat.residentPages >= 0)
            values.set<u"WorkingSetSize">(
                CimValue::unsignedInteger(static_cast<std::uint64_t>(stat.residentPages) * pageSize_));
        values.set<u"ProcessId">(CimValue::unsignedInteger(stat.pid));
        values.set<u"ParentProcessId">(CimValue::unsignedInteger(stat.parentPid));
        values.set<u"ThreadCount">(CimValue::unsignedInteger(stat.threads));
        values.set<u"VirtualSize">(CimValue::unsignedInteger(stat.virtualBytes));
        // Arguments are separated by zero bytes; kernel threads have none.
        while (!commandLine.empty() && commandLine.back() == '\0')
            commandLine.pop_back();
        // The zero bytes at the end are gone by now, so they do not become trailing spaces:
        // "ls\0-l\0" ends up as "ls -l".
        for (char& c : commandLine)
            if (c == '\0')
                c = ' ';
        values.set<u"CommandLine">(commandLine.empty() ? CimValue::null() : textValue(commandLine));
        // Unreadable for other users' processes.
        values.set<u"ExecutablePath">(textOrNull(executable));
    }

    LiveSources sources_;
    HostIdentity host_;
    std::optional<std::int64_t> bootTime_;
    std::uint64_t pageSize_;
    std::uint64_t ticks_;
    std::error_code ec_;
    std::filesystem::directory_iterator it_;
};

} // namespace

std::unique_ptr<InstanceCursor> openProcesses(const LiveSources& sources) {
    return std::make_unique<ProcessCursor>(sources);
}

} // namespace zv::wbem::live
