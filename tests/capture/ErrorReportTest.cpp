#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture/Tarnwick.h"
#include "support/LogRecords.h"
#include "support/ScopedTestLog.h"
#include "support/StderrCapture.h"
#include "text/Utf.h"

namespace zv {
namespace {

struct Meaning {
    std::uint32_t code;
    const char* message;
};

std::vector<std::string> recordsOf(const test::ScopedTestLog& log) {
    std::vector<std::string> lines;
    for (const test::LogRecord& r : test::parseLogRecords(log.text()))
        lines.push_back(toUtf8(r.withoutStamp()));
    return lines;
}

TEST(TarnwickErrorReport, OneWarningWithTheMeaningOrTheCode) {
    const Meaning cases[] = {
        {0x80041001u, "There has been a general failure."},
        {0x80041002u, "The class that does not exist."},
        {0x80041003u, "The current user does not have permission to view the result set."},
        {0x80041006u, "There was not enough memory to complete the operation."},
        {0x80041008u, "An invalid parameter was specified."},
        {0x80041010u, "No such class defined."},
        {0x80041015u, "This indicates the failure of the remote procedure call (RPC) link between the current "
                      "process and Windows Management."},
        {0x80041017u, "The query was not syntactically valid."},
        {0x80041018u, "The requested query language is not supported."},
        {0x80041033u, "Windows Management service was stopped and restarted. A new call to ConnectServer is "
                      "required."},
        {0x80041004u, "Query is failed, ErrorCode=0x80041004."},
        {0x80070005u, "Query is failed, ErrorCode=0x80070005."},
        {0x80041064u, "Query is failed, ErrorCode=0x80041064."},
        {0x1u, "Query is failed, ErrorCode=0x00000001."},
        {0x0u, "Query is failed, ErrorCode=0x00000000."},
    };
    for (const Meaning& c : cases) {
        SCOPED_TRACE(c.message);
        test::ScopedTestLog log;
        test::StderrCapture console;
        Tarnwick::errorReport(hresult(c.code));
        EXPECT_EQ(console.text(), "");
        EXPECT_EQ(recordsOf(log),
                  std::vector<std::string>{std::string("[Warning] ZvTarnwick.exe!Tarnwick::errorReport| ") + c.message});
    }
}

TEST(TarnwickErrorReport, NothingBelowTheThreshold) {
    test::ScopedTestLog log(LOG_LEVEL_ERROR);
    Tarnwick::errorReport(static_cast<HRESULT>(WBEM_E_INVALID_CLASS));
    Tarnwick::errorReport(hresult(0x80041004u));
    EXPECT_TRUE(recordsOf(log).empty());
}

} // namespace
} // namespace zv
