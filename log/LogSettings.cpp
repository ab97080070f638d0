/*
 * Reads the log's folder, threshold and size limit from one registry key, and builds the name of
 * the lock for a log file. ReadSettings begins with defaults, and the readers overwrite a setting
 * only with a value that passes their checks. A missing value changes nothing silently, while a
 * rejected one also leaves a text in `ignored`, which LogInit later writes to the log. General
 * values are read before those for one log or module, so the most specific one taken wins.
 */
#include "log/LogSettings.h"

#include <array>
#include <vector>

#include "platform/File.h"
#include "platform/Registry.h"
#include "platform/System.h"
#include "text/AsciiCase.h"
#include "text/WideFormat.h"

namespace zv {

namespace {

using platform::RegistryKey;

constexpr std::u16string_view kSettingsKey = u"Software\\Zovrent\\WBEM";
// LOG_LEVEL_NA (0) and LOG_LEVEL_OFF (6) lie outside these limits, so the registry cannot switch
// the log off.
constexpr std::uint32_t kLowestLevel = 1;
constexpr std::uint32_t kHighestLevel = 5;
constexpr std::uint32_t kSmallestMaxSize = 524288;
constexpr std::uint32_t kLargestMaxSize = 33554432;

void ignore(LogSettings& settings, std::u16string_view name, std::u16string_view reason) {
    settings.ignored.push_back(wformat(u"The log setting \"%s\" is ignored: %s.", name, reason));
}

std::u16string_view typeName(std::uint32_t type) {
    switch (type) {
    case REG_NONE:
        return u"REG_NONE";
    case REG_SZ:
        return u"REG_SZ";
    case REG_EXPAND_SZ:
        return u"REG_EXPAND_SZ";
    case REG_BINARY:
        return u"REG_BINARY";
    case REG_DWORD:
        return u"REG_DWORD";
    case REG_MULTI_SZ:
        return u"REG_MULTI_SZ";
    default:
        return u"another type";
    }
}

// False when the value is missing; otherwise true, with `reason` empty for
// a REG_DWORD of four bytes.
bool readDword(const RegistryKey& key, std::u16string_view name, std::uint32_t& value, std::u16string& reason) {
    std::uint32_t type = 0;
    std::uint32_t size = 0;
    // The null buffer asks for type and size only. Any error here counts as a missing value, so it
    // leaves no text in `ignored`.
    if (key.queryValue(name, type, nullptr, size) != 0)
        return false;
    reason.clear();
    if (type != REG_DWORD || size != 4) {
        reason = type == REG_DWORD ? wformat(u"it is a REG_DWORD of %lu bytes, not 4", size)
                                   : wformat(u"it is a %s, not a REG_DWORD", typeName(type));
        return true;
    }
    std::array<std::uint8_t, 4> bytes{};
    // Type and size are checked again because another process may change the value between the two
    // queries.
    if (key.queryValue(name, type, bytes.data(), size) != 0 || type != REG_DWORD || size != 4) {
        reason = u"it cannot be read";
        return true;
    }
    // Joined byte by byte, so the result does not depend on the machine's byte order: 00 00 20 00
    // gives 0x200000, or 2097152.
    value = static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
            (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
    return true;
}

// True when the value was taken into `setting`; a value that is there but
// is not taken is named in `settings.ignored`.
bool readInRange(const RegistryKey& key, std::u16string_view name, std::uint32_t lowest, std::uint32_t highest,
                 std::int32_t& setting, LogSettings& settings) {
    std::uint32_t value = 0;
    std::u16string reason;
    // Missing and rejected values both return false, which stops ReadSettings from looking at the
    // more specific names.
    if (!readDword(key, name, value, reason))
        return false;
    if (reason.empty() && (value < lowest || value > highest))
        reason = wformat(u"%lu is outside %lu to %lu", value, lowest, highest);
    if (!reason.empty()) {
        ignore(settings, name, reason);
        return false;
    }
    // The cast cannot overflow, as the largest limit passed in is 33554432.
    setting = static_cast<std::int32_t>(value);
    return true;
}

// Only a whole, zero-terminated wide text is taken; stored data may hold
// anything. An empty value is the empty text. False when the value is
// missing; otherwise true, with `reason` empty when the text was taken.
bool readText(const RegistryKey& key, std::u16string_view name, std::u16string& text, std::u16string& reason) {
    std::uint32_t type = 0;
    std::uint32_t size = 0;
    if (key.queryValue(name, type, nullptr, size) != 0)
        return false;
    reason.clear();
    if (type != REG_SZ && type != REG_EXPAND_SZ) {
        reason = wformat(u"it is a %s, not a REG_SZ", typeName(type));
        return true;
    }
    if (size == 0) {
        text.clear();
        return true;
    }
    // Set in advance for the early returns below, and cleared only once the text has passed every
    // check.
    reason = u"its data is not a whole, zero-terminated text";
    if (size % 2 != 0)
        return true;
    std::vector<std::uint8_t> bytes(size);
    // A size that differs from the first query means the value changed in between, so the buffer
    // may not hold all of it.
    if (key.queryValue(name, type, bytes.data(), size) != 0 || size != bytes.size() ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return true;
    std::u16string units;
    units.reserve(size / 2);
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        units.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
    // The size is even and not zero here, so there is at least one unit for back() to read.
    if (units.back() != u'\0')
        return true;
    // Cuts at the first zero, not the last: units spelling "/logs", zero, "old", zero give
    // "/logs".
    text = units.substr(0, units.find(u'\0'));
    // Nothing is expanded; a reference would be taken for part of a name.
    if (type == REG_EXPAND_SZ && text.find(u'%') != std::u16string::npos) {
        reason = u"it is a REG_EXPAND_SZ holding %, and nothing in it is expanded: store the folder itself as a REG_SZ";
        return true;
    }
    reason.clear();
    return true;
}

// The folder, when it is an absolute path to an existing folder: an empty
// or relative one would put the log wherever a run happens to be started.
void readFolder(const RegistryKey& key, LogSettings& settings) {
    constexpr std::u16string_view name = u"LogFolder";
    std::u16string folder;
    std::u16string reason;
    if (!readText(key, name, folder, reason))
        return;
    if (reason.empty() && !platform::isAbsolutePath(folder))
        reason = wformat(u"\"%s\" is not an absolute path", folder);
    if (reason.empty() && !platform::isExistingFolder(folder))
        reason = wformat(u"the folder %s does not exist", folder);
    if (!reason.empty()) {
        ignore(settings, name, reason);
        return;
    }
    // LogInit appends the log name directly to the folder, so "/logs" must become "/logs/".
    if (folder.back() != platform::kPathSeparator)
        folder.push_back(platform::kPathSeparator);
    settings.folder = std::move(folder);
}

} // namespace

LogSettings ReadSettings(std::u16string_view logName, std::u16string_view moduleName) {
    LogSettings settings;
    settings.folder = platform::defaultLogFolder();
    const std::u16string logNameUpper = upperAscii(logName);
    const std::u16string moduleUpper = upperAscii(moduleName);

    RegistryKey key;
    // Without the key the defaults stand and `ignored` stays empty.
    if (key.openLocalMachine(kSettingsKey) != 0)
        return settings;

    readFolder(key, settings);

    // Each step runs only if the one before was taken. For log "Agent" and module "svc", LogLevel
    // 3, LogLevel (AGENT) 2 and LogLevel (AGENT:SVC) 1 give 1. Without a plain LogLevel the other
    // two are not read and the threshold stays 3.
    if (readInRange(key, u"LogLevel", kLowestLevel, kHighestLevel, settings.threshold, settings) &&
        readInRange(key, u"LogLevel (" + logNameUpper + u")", kLowestLevel, kHighestLevel, settings.threshold,
                    settings))
        readInRange(key, u"LogLevel (" + logNameUpper + u":" + moduleUpper + u")", kLowestLevel, kHighestLevel,
                    settings.threshold, settings);

    // The size has no value per module, since the limit belongs to the file that several modules
    // may share.
    if (readInRange(key, u"LogMaxSize", kSmallestMaxSize, kLargestMaxSize, settings.maxSize, settings))
        readInRange(key, u"LogMaxSize (" + logNameUpper + u")", kSmallestMaxSize, kLargestMaxSize,
                    settings.maxSize, settings);

    key.close();
    return settings;
}

// Writers that spell the folder or log name in different ASCII case still get the same lock:
// "/var/log/" and "Zv" give "Global\VARLOGZV". On Windows the prefix makes the name visible to all
// sessions, and no further backslash may follow it.
std::u16string LogLockName(std::u16string_view folder, std::u16string_view logName) {
    std::u16string name = u"Global\\";
    for (const std::u16string_view part : {folder, logName}) {
        for (const char16_t c : part) {
            if (c == u'\\' || c == u'/')
                continue;
            name.push_back(upperAscii(c));
        }
    }
    return name;
}

} // namespace zv
