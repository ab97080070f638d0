#include "settings/DumpConfig.h"

#include <string_view>

#include "document/DocumentName.h"
#include "log/CCommonLog.h"
#include "platform/Console.h"
#include "platform/Random.h"
#include "platform/System.h"
#include "text/AsciiCase.h"
#include "text/WideFormat.h"

namespace zv {

namespace {

constexpr std::u16string_view kMaskedPassword = u"/password:????????";

bool mentionsPassword(std::u16string_view argument) {
    constexpr std::u16string_view word = u"password";
    if (argument.size() < word.size())
        return false;
    for (std::size_t at = 0; at + word.size() <= argument.size(); ++at) {
        if (equalsIgnoringAsciiCase(argument.substr(at, word.size()), word))
            return true;
    }
    return false;
}

std::u16string_view shownArgument(std::u16string_view argument) {
    return mentionsPassword(argument) ? kMaskedPassword : argument;
}

std::u16string_view folderOf(std::u16string_view path) {
    const std::size_t cut = path.find_last_of(u"/\\");
    if (cut == std::u16string_view::npos)
        return {};
    return path.substr(0, cut + 1);
}

bool applyOption(DumpConfig& settings, std::u16string_view argument) {
    if (argument.empty() || (argument[0] != u'/' && argument[0] != u'-'))
        return false;
    const std::size_t colon = argument.find(u':');
    if (colon == std::u16string_view::npos)
        return false;
    const std::u16string_view name = argument.substr(1, colon - 1);
    const std::u16string_view value = argument.substr(colon + 1);

    if (equalsIgnoringAsciiCase(name, u"Config")) {
        settings.ConfigFileName.assign(value);
        return true;
    }
    if (equalsIgnoringAsciiCase(name, u"Namespace")) {
        // An empty value keeps the namespace of the tool's own provider.
        settings.Namespace = value.empty() ? std::u16string(DumpConfig::kDefaultNamespace) : std::u16string(value);
        return true;
    }
    if (equalsIgnoringAsciiCase(name, u"Output")) {
        settings.TargetFileName.assign(value);
        return true;
    }
    if (equalsIgnoringAsciiCase(name, u"IgnoreNull")) {
        if (equalsIgnoringAsciiCase(value, u"yes")) {
            settings.IgnoreNull = true;
            return true;
        }
        if (equalsIgnoringAsciiCase(value, u"no")) {
            settings.IgnoreNull = false;
            return true;
        }
        return false;
    }
    if (equalsIgnoringAsciiCase(name, u"LogMode")) {
        for (const std::u16string_view mode : {u"file", u"eventlog", u"both"}) {
            if (equalsIgnoringAsciiCase(value, mode)) {
                settings.LogMode.assign(mode);
                return true;
            }
        }
        return false;
    }
    return false;
}

// Lower case and digits only, so that a file system that ignores case
// keeps every bit of it.
constexpr std::u16string_view kNameAlphabet = u"0123456789abcdefghijklmnopqrstuvwxyz";
constexpr int kNameSuffixLength = 10; // 36^10: over 51 bits

// `bytes` random bytes; on a failure of the system the log says so, and the
// bytes are whatever could be had: the document file is still created only
// where no file is.
void randomFill(unsigned char* out, std::size_t bytes) {
    if (const std::uint32_t error = platform::randomBytes(out, bytes)) {
        g_Log.SetOrigin(u"DumpConfig::Config");
        g_Log.LogError(u"Failed to get random bytes, error=0x%08x.", error);
    }
}

std::u16string nameSuffix() {
    unsigned char bytes[8] = {};
    randomFill(bytes, sizeof bytes);
    std::uint64_t value = 0;
    for (const unsigned char b : bytes)
        value = (value << 8) | b;
    std::u16string suffix;
    for (int i = 0; i < kNameSuffixLength; ++i) {
        suffix.push_back(kNameAlphabet[value % kNameAlphabet.size()]);
        value /= kNameAlphabet.size();
    }
    return suffix;
}

} // namespace

std::u16string DumpConfig::NewRunId() {
    unsigned char bytes[16] = {};
    randomFill(bytes, sizeof bytes);
    constexpr std::u16string_view digits = u"0123456789abcdef";
    std::u16string id;
    for (const unsigned char b : bytes) {
        id.push_back(digits[b >> 4]);
        id.push_back(digits[b & 0x0F]);
    }
    return id;
}

std::u16string DumpConfig::AnotherTempFileName() const {
    // "<name>-<suffix>.xml": the suffix is drawn anew; a name without one
    // gets one.
    constexpr std::u16string_view extension = document::kDocumentNameExtension;
    std::u16string base = TempFileName;
    if (base.ends_with(extension))
        base.resize(base.size() - extension.size());
    const std::size_t folderEnd = base.find_last_of(u"/\\") + 1;
    const std::size_t length = static_cast<std::size_t>(kNameSuffixLength);
    bool suffixed = base.size() >= folderEnd + length + 1 && base[base.size() - length - 1] == u'-';
    for (std::size_t i = base.size() - (suffixed ? length : 0); suffixed && i < base.size(); ++i)
        suffixed = kNameAlphabet.find(base[i]) != std::u16string_view::npos;
    if (suffixed)
        base.resize(base.size() - length);
    else
        base += u'-';
    return base + nameSuffix() + std::u16string(extension);
}

bool DumpConfig::Config(int argc, const char16_t* const* argv) {
    WorkDirectory.assign(folderOf(platform::programPath()));
    TempDirectory = platform::tempDirectory();

    g_Log.SetOrigin(u"DumpConfig::Config");
    g_Log.LogVerbose(u"Command-line (%d)", argc);
    for (int i = 0; i < argc; ++i) {
        const std::u16string_view argument = argv[i] ? argv[i] : u"";
        g_Log.SetOrigin(u"DumpConfig::Config");
        if (mentionsPassword(argument))
            g_Log.LogInformation(u" - argv[%d]   /password:????????", i);
        else
            g_Log.LogInformation(u" - argv[%d]   %s", i, argument);
    }

    for (int i = 1; i < argc; ++i) {
        const std::u16string_view argument = argv[i] ? argv[i] : u"";
        if (applyOption(*this, argument))
            continue;
        ErrorText = wformat(u"Error to unsupported command line option, option=%s.", shownArgument(argument));
        g_Log.SetOrigin(u"DumpConfig::Config");
        g_Log.LogError(u"Error to unsupported command line option, option=%s.", shownArgument(argument));
        return false;
    }

    const platform::ProgramLayout layout = platform::programLayout(WorkDirectory);
    if (ConfigFileName.empty())
        ConfigFileName = layout.configFolder + DefaultConfigFileName;

    const platform::LocalTime now = platform::localTimeNow();
    const std::u16string name = document::documentFileName(now);
    // Runs of the same second must not share a document file, and nobody
    // may know its name in advance.
    TempFileName = TempDirectory + document::documentFileName(now, nameSuffix());
    RunId = NewRunId();
    DefaultTarget = TargetFileName.empty();
    if (DefaultTarget)
        TargetFileName = layout.documentFolder + name;
    OutputFileName = name;

    const std::u16string_view ignoreNull = IgnoreNull ? u"yes" : u"no";
    g_Log.SetOrigin(u"DumpConfig::Config");
    g_Log.LogInformation(u"Namespace=%s, ServerName=%s, LogMode=%s, IgnoreNull=%s.", Namespace, ServerName,
                         LogMode, ignoreNull);
    g_Log.SetOrigin(u"DumpConfig::Config");
    g_Log.LogInformation(u"WorkDirectory=%s, ConfigFileName=%s.", WorkDirectory, ConfigFileName);
    g_Log.SetOrigin(u"DumpConfig::Config");
    g_Log.LogInformation(u"TargetFileName=%s, TempFileName=%s.", TargetFileName, TempFileName);

    platform::writeConsole(wformat(u"Namespace=%s, ServerName=%s\nLogMode=%s, IgnoreNull=%s\n", Namespace,
                                   ServerName, LogMode, ignoreNull));
    platform::writeConsole(wformat(u"ConfigFileName=%s\n", ConfigFileName));
    if (LogMode != u"eventlog")
        platform::writeConsole(wformat(u"TargetFileName=%s\n", TargetFileName));

    Date = wformat(u"%02d-%02d-%02d", now.month, now.day, now.year - 2000);
    Time = wformat(u"%02d:%02d:%02d", now.hour, now.minute, now.second);
    return true;
}

} // namespace zv
