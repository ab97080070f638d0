/*
 * Sets up the global g_Log for one test, origin, clock and module name first and the file last, so
 * scopes must not overlap.
 */
#include "support/ScopedTestLog.h"

#include "support/Files.h"

namespace zv::test {

ScopedTestLog::ScopedTestLog(std::int32_t threshold, std::int32_t maxSize) {
    g_Log.SetOrigin(u"");
    g_Log.SetClock(&platform::localTimeNow);
    g_Log.UseModuleName(u"ZvTarnwick.exe");
    g_Log.UseSettings(folder_.wide("TestLog"), threshold, maxSize);
}

ScopedTestLog::~ScopedTestLog() {
    // The log leaves the file while folder_ still exists.
    g_Log.UseSettings(u"", LOG_LEVEL_OFF, CCommonLog::kDefaultMaxSize);
    g_Log.SetClock(&platform::localTimeNow);
    g_Log.UseModuleName(u"");
    g_Log.SetOrigin(u"");
}

std::u16string ScopedTestLog::text() const {
    return readUtf16Le(logPath());
}

} // namespace zv::test
