#pragma once
// Points the test binary's global log at a file of a temp folder for the
// life of one test, then turns it off again.

#include <cstdint>
#include <string>

#include "log/CCommonLog.h"
#include "support/TempFolder.h"

namespace zv::test {

class ScopedTestLog {
public:
    explicit ScopedTestLog(std::int32_t threshold = LOG_LEVEL_VERBOSE,
                           std::int32_t maxSize = CCommonLog::kDefaultMaxSize);
    ~ScopedTestLog();
    ScopedTestLog(const ScopedTestLog&) = delete;
    ScopedTestLog& operator=(const ScopedTestLog&) = delete;

    const TempFolder& folder() const { return folder_; }
    // The current log file (".log") and the previous one (".lo_").
    std::string logPath() const { return folder_.file("TestLog.log"); }
    std::string previousPath() const { return folder_.file("TestLog.lo_"); }
    // The current log file's records, decoded.
    std::u16string text() const;

private:
    TempFolder folder_;
};

} // namespace zv::test
