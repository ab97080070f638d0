#include "driver/Entry.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

#include "driver/DumpConfig.h"
#include "platform/Console.h"
#include "text/WideFormat.h"

namespace zv {

namespace {

enum ExitCode : int {
    kExitSuccess = 0,
    kExitCommandLine = 1,
    kExitClassList = 2,
    kExitCapture = 3,
};

constexpr std::u16string_view kBanner = u"ZvTarnwick.exe - Zv Tarnwick utility\n"
                                        u"Copyright (c) 2026 The ZvTarnwick developers. All rights reserved.\n"
                                        u"\n";

constexpr std::u16string_view kUsage =
    u"Options:\n"
    u"\t/Config:<config file>       (default) 'ZvTarnwick.cfg'\n"
    u"\t/IgnoreNull:Yes|No          (default) ignore null properties\n"
    u"\t/LogMode:file|eventlog|both (default) 'eventlog'\n"
    u"\t/Output:<output filename>   (default) 'ZvTarnwick-yyyymmdd-hhmmss.xml'\n"
    u"\t    * /Output is effective when selecting 'file' or 'both' for /LogMode.\n";

constexpr std::uint32_t kNotImplemented = 0x80004001u;

// A failed run ends the process without tearing its objects down; they stay
// reachable here until the process is gone.
std::vector<std::unique_ptr<DumpConfig>>& abandonedSettings() {
    static auto* held = new std::vector<std::unique_ptr<DumpConfig>>();
    return *held;
}

int endFailedRun(std::unique_ptr<DumpConfig> settings, ExitCode code) {
    abandonedSettings().push_back(std::move(settings));
    return code;
}

// Stands in for the capture until it exists: no run may claim a success it
// did not have.
int captureUnavailable(DumpConfig& settings) {
    settings.ErrorText = wformat(u"Failed to connect, error=0x%08x.", kNotImplemented);
    return 0;
}

} // namespace

int RunTarnwick(int argc, const char16_t* const* argv) {
    auto settings = std::make_unique<DumpConfig>();

    platform::writeConsole(kBanner);

    if (!settings->Config(argc, argv)) {
        platform::writeConsole(wformat(u"%ws\n\n", settings->ErrorText));
        platform::writeConsole(kUsage);
        return endFailedRun(std::move(settings), kExitCommandLine);
    }

    if (!settings->GetList()) {
        platform::writeConsole(wformat(u"%ws\n", settings->ErrorText));
        return endFailedRun(std::move(settings), kExitClassList);
    }

    if (!captureUnavailable(*settings)) {
        platform::writeConsole(wformat(u"%ws\n", settings->ErrorText));
        return endFailedRun(std::move(settings), kExitCapture);
    }

    settings.reset();
    return kExitSuccess;
}

void wmain(int argc, const char16_t* const* argv) {
    std::exit(RunTarnwick(argc, argv));
}

} // namespace zv
