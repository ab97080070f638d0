#pragma once
// The run settings: fixed names, command-line options, derived file names,
// the class list, and what the capture and the delivery leave for each other.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zv {

class DumpConfig {
public:
    static constexpr std::u16string_view kDefaultNamespace = u"root\\ZVX";

    bool Config(int argc, const char16_t* const* argv);
    bool GetList();
    // A new random identifier of a run, as RunId holds it.
    static std::u16string NewRunId();
    // TempFileName with a new random part, for when its name is taken.
    std::u16string AnotherTempFileName() const;

    std::u16string DefaultConfigFileName = u"ZvTarnwick.cfg";
    std::u16string ServerName = u"localhost";
    // Option Namespace; the tool's own provider's namespace when not given.
    std::u16string Namespace = std::u16string(kDefaultNamespace);
    std::u16string ApplicationName = u"ZvTarnwick";
    std::u16string WorkDirectory;
    std::u16string TempDirectory;
    std::u16string ConfigFileName;
    std::u16string TempFileName;
    std::u16string TargetFileName;
    std::u16string OutputFileName;
    // The target is the time-stamped default (no Output option): it never
    // replaces a file, and takes the next free "-2", "-3", ... name instead.
    bool DefaultTarget = false;
    bool IgnoreNull = true;
    std::u16string LogMode = u"eventlog";
    std::int32_t QueryCount = 0;
    std::int32_t InstanceCount = 0;
    std::int32_t PropertyCount = 0;
    std::int32_t UncompressedSize = 0;
    std::int32_t CompressedSize = 0;
    std::u16string FailedClasses;
    bool HadFailures = false;
    std::u16string Date;
    std::u16string Time;
    std::u16string ErrorText;
    // Set when the event log could not be used because its library could
    // not be loaded: the loader's reason.
    std::u16string EventLogLibraryFailure;
    // Set when the event log could not be used because none runs: where
    // it was looked for.
    std::u16string EventLogNotRunning;
    std::vector<std::u16string> ClassList;
    // 128 random bits, 32 lower-case hex digits: tells this run's event
    // records from those of any other run, of the same second too.
    std::u16string RunId;
    // Set when the event records were sent but could not be read back.
    std::u16string UnconfirmedReason;
};

} // namespace zv
