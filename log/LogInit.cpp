#include "log/CCommonLog.h"

#include "platform/System.h"

namespace zv {

CCommonLog::~CCommonLog() = default;

void CCommonLog::LogInit(std::u16string_view logName, std::u16string_view moduleName) {
    moduleName_.assign(moduleName);
    logName_.assign(logName);
    fileBase_ = platform::defaultLogFolder() + logName_;
    threshold_ = LOG_LEVEL_INFORMATION;
    maxSize_ = kDefaultMaxSize;
}

} // namespace zv
