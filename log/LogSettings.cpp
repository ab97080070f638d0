#include "log/LogSettings.h"

#include <array>
#include <vector>

#include "platform/File.h"
#include "platform/Registry.h"
#include "platform/System.h"
#include "text/AsciiCase.h"

namespace zv {

namespace {

using platform::RegistryKey;

constexpr std::u16string_view kSettingsKey = u"Software\\Zovrent\\WBEM";
constexpr std::uint32_t kLowestLevel = 1;
constexpr std::uint32_t kHighestLevel = 5;
constexpr std::uint32_t kSmallestMaxSize = 524288;
constexpr std::uint32_t kLargestMaxSize = 33554432;

bool readDword(const RegistryKey& key, std::u16string_view name, std::uint32_t& value) {
    std::uint32_t type = 0;
    std::uint32_t size = 0;
    if (key.queryValue(name, type, nullptr, size) != 0 || type != REG_DWORD || size != 4)
        return false;
    std::array<std::uint8_t, 4> bytes{};
    if (key.queryValue(name, type, bytes.data(), size) != 0 || type != REG_DWORD || size != 4)
        return false;
    value = static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
            (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
    return true;
}

bool readInRange(const RegistryKey& key, std::u16string_view name, std::uint32_t lowest, std::uint32_t highest,
                 std::int32_t& setting) {
    std::uint32_t value = 0;
    if (!readDword(key, name, value) || value < lowest || value > highest)
        return false;
    setting = static_cast<std::int32_t>(value);
    return true;
}

// Only a whole, zero-terminated wide text is taken; stored data may hold
// anything. An empty value is the empty text.
bool readText(const RegistryKey& key, std::u16string_view name, std::u16string& text) {
    std::uint32_t type = 0;
    std::uint32_t size = 0;
    if (key.queryValue(name, type, nullptr, size) != 0 ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return false;
    if (size == 0) {
        text.clear();
        return true;
    }
    if (size % 2 != 0)
        return false;
    std::vector<std::uint8_t> bytes(size);
    if (key.queryValue(name, type, bytes.data(), size) != 0 || size != bytes.size() ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return false;
    std::u16string units;
    units.reserve(size / 2);
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        units.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
    if (units.back() != u'\0')
        return false;
    text = units.substr(0, units.find(u'\0'));
    return true;
}

} // namespace

LogSettings ReadSettings(std::u16string_view logName, std::u16string_view moduleName) {
    LogSettings settings;
    settings.folder = platform::defaultLogFolder();
    const std::u16string logNameUpper = upperAscii(logName);
    const std::u16string moduleUpper = upperAscii(moduleName);

    RegistryKey key;
    if (key.openLocalMachine(kSettingsKey) != 0)
        return settings;

    // An empty or relative folder would put the log wherever a run happens
    // to be started, so it is refused like any other bad value.
    std::u16string folder;
    if (readText(key, u"LogFolder", folder) && platform::isAbsolutePath(folder) &&
        platform::isExistingFolder(folder)) {
        if (folder.empty() || folder.back() != platform::kPathSeparator)
            folder.push_back(platform::kPathSeparator);
        settings.folder = std::move(folder);
    }

    if (readInRange(key, u"LogLevel", kLowestLevel, kHighestLevel, settings.threshold) &&
        readInRange(key, u"LogLevel (" + logNameUpper + u")", kLowestLevel, kHighestLevel, settings.threshold))
        readInRange(key, u"LogLevel (" + logNameUpper + u":" + moduleUpper + u")", kLowestLevel, kHighestLevel,
                    settings.threshold);

    if (readInRange(key, u"LogMaxSize", kSmallestMaxSize, kLargestMaxSize, settings.maxSize))
        readInRange(key, u"LogMaxSize (" + logNameUpper + u")", kSmallestMaxSize, kLargestMaxSize,
                    settings.maxSize);

    key.close();
    return settings;
}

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
