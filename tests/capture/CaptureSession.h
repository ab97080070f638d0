#pragma once
// One capture run in this process against the fixture classes, with a
// fault plan, a log of its own, the console caught and the document in a
// temp folder.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture/Tarnwick.h"
#include "settings/DumpConfig.h"
#include "support/Files.h"
#include "support/FixtureClasses.h"
#include "support/LogRecords.h"
#include "support/ScopedTestLog.h"
#include "support/StderrCapture.h"
#include "text/Utf.h"
#include "support/ScopedService.h"

namespace zv::test {

inline constexpr std::u16string_view kOutputName = u"ZvTarnwick-20260102-030405.xml";

class CaptureSession {
public:
    explicit CaptureSession(std::size_t generated = 3, std::int32_t threshold = LOG_LEVEL_VERBOSE)
        : log(threshold), scope_(repository, &plan) {
        EXPECT_TRUE(fixtures::addFixtureClasses(repository, generated));
        settings.TempFileName = log.folder().wide("ZvTarnwick-20260102-030405.xml");
        settings.OutputFileName = std::u16string(kOutputName);
    }

    // Tarnwick::capture over these classes; the capture object is gone
    // before this returns.
    int run(const std::vector<std::u16string>& classes) {
        settings.ClassList = classes;
        StderrCapture caught;
        {
            Tarnwick capture(scope_.calls());
            result = capture.capture(settings);
        }
        console = caught.text();
        return result;
    }

    // The COM calls to hand a capture of this session.
    const platform::ComCalls& calls() const { return scope_.calls(); }

    std::string documentPath() const { return toUtf8(settings.TempFileName); }
    std::string document() const { return readBytes(documentPath()); }

    // The log records without their time stamps, as UTF-8.
    std::vector<std::string> records() const {
        std::vector<std::string> lines;
        for (const LogRecord& r : parseLogRecords(log.text()))
            lines.push_back(toUtf8(r.withoutStamp()));
        return lines;
    }

    // The records of one origin, e.g. "Tarnwick::initialize".
    std::vector<std::string> recordsOf(const std::string& origin) const {
        std::vector<std::string> lines;
        const std::string marker = "ZvTarnwick.exe!" + origin + "|";
        for (const std::string& line : records())
            if (line.find(marker) != std::string::npos)
                lines.push_back(line);
        return lines;
    }

    ScopedTestLog log;
    wbem::Repository repository;
    test::FaultPlan plan;
    DumpConfig settings;
    int result = -1;
    std::string console;

private:
    test::ScopedService scope_;
};

} // namespace zv::test
