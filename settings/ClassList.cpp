#include <string>
#include <string_view>

#include "log/CCommonLog.h"
#include "platform/TextFile.h"
#include "settings/DumpConfig.h"
#include "settings/ListFile.h"
#include "text/WideFormat.h"

namespace zv {

bool DumpConfig::GetList() {
    platform::TextFileReader file;
    if (file.open(ConfigFileName) != 0) {
        g_Log.SetOrigin(u"DumpConfig::GetList");
        g_Log.LogError(u"File open error, file=%s.", ConfigFileName);
        ErrorText = wformat(u"File open error, file=%s.", ConfigFileName);
        return false;
    }

    readListNames(file, [this](std::u16string_view name) {
        ClassList.emplace_back(name);
        g_Log.SetOrigin(u"DumpConfig::GetList");
        g_Log.LogVerbose(u"Config Entry, class=%s.", name);
    });

    const auto count = static_cast<std::int32_t>(ClassList.size());
    g_Log.SetOrigin(u"DumpConfig::GetList");
    g_Log.LogInformation(u"Parsed Config file, count=%d.", count);
    file.close();
    return count > 0;
}

} // namespace zv
