// Against Wine's own WMI service: the real failure of a namespace that is
// not there, and the capture of real values of root\cimv2.

#include <gtest/gtest.h>

#include <windows.h>
#include <wbemidl.h>

#include <filesystem>
#include <string>
#include <vector>

#include "capture/Tarnwick.h"
#include "settings/DumpConfig.h"
#include "support/Files.h"
#include "support/ScopedTestLog.h"
#include "support/WindowsRun.h"
#include "text/Utf.h"

namespace zv::test {
namespace {

// No /Namespace is passed, so the program tries root\ZVX, as the expected message shows.
TEST(WineService, MissingNamespaceEndsWithThreeAndTheServicesCode) {
    WindowsRun run;
    writeBytes(run.folder().file("classes.cfg"), "Win32_BIOS\r\n");
    const ProcessResult result = run.run({"/Config:" + run.folder().file("classes.cfg"), "/LogMode:file"});
    EXPECT_EQ(result.exitCode, 3);
    // Only the end is compared, so other output may come before the message.
    EXPECT_TRUE(result.err.ends_with("Failed to connect, error=0x8004100e.\nThe namespace root\\ZVX does not exist "
                                     "on this machine.\n"))
        << result.err;
    EXPECT_TRUE(run.tempFiles().empty()) << "a failed connection leaves no file behind";
}

struct Counts {
    int instances = 0;
    int properties = 0;
};

// What the service itself enumerates for the class: instances, and the
// properties with a value, system properties included (the capture leaves
// out null values by default).
Counts countThroughTheService(IWbemServices* services, const std::wstring& className) {
    Counts counts;
    // The query parameters are BSTRs, which the caller still owns after the call and frees whether
    // or not it succeeded.
    BSTR language = ::SysAllocString(L"WQL");
    BSTR query = ::SysAllocString((L"select * from " + className).c_str());
    IEnumWbemClassObject* enumerator = nullptr;
    const HRESULT hr = services->ExecQuery(language, query, WBEM_FLAG_FORWARD_ONLY, nullptr, &enumerator);
    ::SysFreeString(language);
    ::SysFreeString(query);
    // A failed query gives zero instances, which the caller's check for more than 0 turns into a
    // test failure.
    if (FAILED(hr) || enumerator == nullptr)
        return counts;
    for (;;) {
        IWbemClassObject* object = nullptr;
        ULONG returned = 0;
        // Asks for one object at a time and waits without limit. The end of the results and an
        // error both leave the loop here.
        if (enumerator->Next(static_cast<LONG>(WBEM_INFINITE), 1, &object, &returned) != S_OK || returned != 1)
            break;
        ++counts.instances;
        // Flags of 0 leave nothing out, so the system properties are enumerated too.
        object->BeginEnumeration(0);
        for (;;) {
            BSTR name = nullptr;
            VARIANT value;
            ::VariantInit(&value);
            CIMTYPE type = 0;
            // Any result but S_OK ends the properties of this object. After a success the name and
            // the value belong to this loop, which frees both before the next round.
            if (object->Next(0, &name, &value, &type, nullptr) != S_OK || name == nullptr)
                break;
            if (value.vt != VT_EMPTY && value.vt != VT_NULL)
                ++counts.properties;
            ::SysFreeString(name);
            ::VariantClear(&value);
        }
        object->EndEnumeration();
        object->Release();
    }
    enumerator->Release();
    return counts;
}

TEST(WineService, CapturesRealValuesOfRootCimv2AsTheServiceEnumeratesThem) {
    const std::vector<std::wstring> classes = {L"Win32_OperatingSystem", L"Win32_Processor", L"Win32_Process",
                                               L"Win32_LogicalDisk"};
    ScopedTestLog log(LOG_LEVEL_INFORMATION);
    DumpConfig settings;
    settings.Namespace = u"root\\cimv2";
    for (const std::wstring& c : classes)
        settings.ClassList.push_back(std::u16string(c.begin(), c.end()));
    // Kept in the build folder, where the DTD check on the Linux side reads it.
    const std::string document = std::string(ZV_WINE_OUTPUT) + "/cimv2-capture.xml";
    // Removes the document of an earlier run, so that the checks below cannot read stale output.
    std::filesystem::remove(document);
    settings.TempFileName = fromUtf8(windowsPath(document));
    settings.OutputFileName = u"cimv2-capture.xml";
    int captured = 0;
    {
        // The inner scope destroys the capture before its document is read and before the service
        // is asked again.
        Tarnwick capture(platform::ComCalls{});
        captured = capture.capture(settings);
    }
    ASSERT_EQ(captured, 1) << toUtf8(settings.ErrorText);
    EXPECT_FALSE(settings.HadFailures) << toUtf8(settings.FailedClasses);

    // Processes come and go between two enumerations: only they may differ.
    Counts expected;
    // Win32_Process is summed on its own, the other three classes in `expected`, so that the
    // steady part can be compared strictly.
    Counts processes;
    IWbemLocator* locator = nullptr;
    ASSERT_EQ(::CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                                 reinterpret_cast<void**>(&locator)),
              S_OK);
    IWbemServices* services = nullptr;
    BSTR path = ::SysAllocString(L"root\\cimv2");
    ASSERT_EQ(locator->ConnectServer(path, nullptr, nullptr, nullptr, 0, nullptr, nullptr, &services), S_OK);
    ::SysFreeString(path);
    for (const std::wstring& c : classes) {
        const Counts counts = countThroughTheService(services, c);
        EXPECT_GT(counts.instances, 0) << "no instance of this class";
        (c == L"Win32_Process" ? processes : expected).instances += counts.instances;
        (c == L"Win32_Process" ? processes : expected).properties += counts.properties;
    }
    services->Release();
    locator->Release();
    EXPECT_EQ(settings.QueryCount, 4);
    // The steady classes must be there in full, with at least one process on top: if they have 4
    // instances, the capture needs 5 or more.
    EXPECT_GE(settings.InstanceCount, expected.instances + 1);
    const std::string text = readBytes(document);
    // The document starts with the UTF-8 byte order mark.
    EXPECT_EQ(text.compare(0, 3, "\xEF\xBB\xBF"), 0);
    int entries = 0;
    // Counts the opening tags, one for each captured instance.
    for (std::size_t at = text.find("<VALUE.OBJECT>"); at != std::string::npos; at = text.find("<VALUE.OBJECT>", at + 1))
        ++entries;
    EXPECT_EQ(entries, settings.InstanceCount);
    // The property totals can be compared only if both enumerations saw equally many processes.
    // With 30 captured instances and 4 steady ones, the service must have listed 26; otherwise
    // this check is skipped.
    if (processes.instances == settings.InstanceCount - expected.instances) {
        EXPECT_EQ(settings.PropertyCount, expected.properties + processes.properties);
    }
}

} // namespace
} // namespace zv::test
