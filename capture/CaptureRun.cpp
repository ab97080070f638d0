/*
 * Connects to the management service, runs one query for each listed class and writes every
 * instance it receives, property by property, into a temporary document file. capture makes the
 * connection first, because dumpList queries through the services and context members. DumpConfig
 * carries the input in and the counts, failed classes and error text back out. A class that fails
 * is noted and the run goes on, while a document file that can't be opened or closed without error
 * ends it.
 */
#include <string>

#include "capture/Tarnwick.h"
#include "convert/WbemConverter.h"
#include "document/DocumentWriter.h"
#include "log/CCommonLog.h"
#include "platform/Console.h"
#include "platform/DocumentFile.h"
#include "platform/File.h"
#include "platform/StopSignals.h"
#include "settings/DumpConfig.h"

namespace zv {

namespace {

// Redraws after the first attempt, so open is tried at most 9 times.
constexpr int kNameRetries = 8;

} // namespace

int Tarnwick::capture(DumpConfig& settings) {
    ComString path;
    format(path, u"\\\\%ws\\%ws", settings.ServerName, settings.Namespace);

    const HRESULT hr = initialize(path.get());
    if (hr < 0) {
        if (hr == static_cast<HRESULT>(WBEM_E_LOCAL_CREDENTIALS))
            settings.ErrorText = wformat(u"Failed to connect, error=0x%08x.\nUser specified a username/password/"
                                         u"authority on a local connection.\nThe user must use a blank "
                                         u"username/password and rely on default security.",
                                         hr);
        else if (hr == static_cast<HRESULT>(WBEM_E_INVALID_NAMESPACE))
            settings.ErrorText = wformat(u"Failed to connect, error=0x%08x.\nThe namespace %s does not exist on "
                                         u"this machine.",
                                         hr, settings.Namespace);
        else
            settings.ErrorText = wformat(u"Failed to connect, error=0x%08x.", hr);
        // 0 is failure here, the reverse of dumpList, where 0 is success.
        return 0;
    }

    const std::uint32_t result = dumpList(settings);
    if (result != 0) {
        settings.ErrorText = wformat(u"Failed to capture, error=0x%08x.", result);
        return 0;
    }
    return 1;
}

// Failed classes don't change the return value: they show only in HadFailures and FailedClasses,
// so a caller must look at those even after success.
std::uint32_t Tarnwick::dumpList(DumpConfig& settings) {
    const ComString language(u"wql");

    DocumentWriter document;
    {
        // A stop between creating the file and naming it for removal would
        // leave it behind.
        const platform::StopSignalsHeld held;
        std::uint32_t error = document.open(settings.TempFileName);
        // Whoever planted a file at the name, which the log gives away, gets
        // nothing from it: another name is drawn.
        for (int retry = 0; retry < kNameRetries && platform::DocumentFile::isNameTaken(error); ++retry) {
            const std::u16string another = settings.AnotherTempFileName();
            g_Log.SetOrigin(u"Tarnwick::dumpList");
            g_Log.LogWarning(u"File exists already, file=%ws; trying file=%ws.", settings.TempFileName, another);
            settings.TempFileName = another;
            error = document.open(settings.TempFileName);
        }
        if (error != 0) {
            settings.ErrorText = wformat(u"Failed to open a file, file=%ws.", settings.TempFileName);
            g_Log.SetOrigin(u"Tarnwick::dumpList");
            g_Log.LogError(u"%s", settings.ErrorText);
            return error;
        }
        platform::removeOnStopSignal(settings.TempFileName);
    }

    document.beginDocument(settings.OutputFileName);

    std::u16string failedClasses;
    bool hadFailures = false;
    std::int32_t queryCount = 0;
    std::int32_t instanceCount = 0;
    std::int32_t propertyCount = 0;
    WbemConverter converter;

    for (const std::u16string& className : settings.ClassList) {
        ComString query;
        format(query, u"select * from %s", className);
        g_Log.SetOrigin(u"Tarnwick::dumpList");
        g_Log.LogInformation(u"Query=%s.", wideText(query.get()));

        ComPtr<IEnumWbemClassObject> enumerator;
        const HRESULT hr =
            services->ExecQuery(language.get(), query.get(), WBEM_FLAG_FORWARD_ONLY, context.get(), enumerator.out());
        // Any status but 0 marks the class as failed, but it is skipped only if no enumerator came
        // back. With three classes and one lacking an enumerator, queryCount ends at 2 and the run
        // still succeeds.
        if (hr != 0) {
            errorReport(hr);
            hadFailures = true;
            failedClasses.append(u"  ").append(className).append(u"\n");
        }
        if (!enumerator)
            continue;

        ++queryCount;
        converter.resetErrorCount();
        // COM keeps security settings per proxy, so the enumerator needs its own before the first
        // call on it.
        setProxySecurity(enumerator.get());
        enumerator->Reset();

        for (;;) {
            ComPtr<IWbemClassObject> object;
            ULONG returned = 0;
            // Waits without limit for one object at a time; an exhausted set returns 0 objects and
            // ends the loop.
            const HRESULT next = enumerator->Next(static_cast<LONG>(WBEM_INFINITE), 1, object.out(), &returned);
            if (next < 0 || returned != 1 || !object)
                break;
            ++instanceCount;

            Variant instanceClass;
            object->Get(oleText(u"__CLASS"), 0, instanceClass.get(), nullptr, nullptr);
            // name points into the text instanceClass owns, so the variant must outlive its uses
            // below. A class that is not text is written as an empty name.
            const char16_t* name = instanceClass->vt == VT_BSTR && instanceClass->bstrVal != nullptr
                                       ? wideText(instanceClass->bstrVal)
                                       : u"";
            document.beginInstance(name);
            g_Log.SetOrigin(u"Tarnwick::dumpList");
            g_Log.LogVerbose(u"Class=%s.", name);

            object->BeginEnumeration(0);
            for (;;) {
                ComString propertyName;
                Variant value;
                CIMTYPE cimType = 0;
                // The end of the properties is a positive status, which a test for negative codes
                // would miss.
                if (object->Next(0, propertyName.out(), value.get(), &cimType, nullptr) != WBEM_S_NO_ERROR ||
                    !propertyName)
                    break;
                if (document.writeProperty(converter, wideText(propertyName.get()), *value, cimType, settings.IgnoreNull))
                    ++propertyCount;
            }
            object->EndEnumeration();
            object.reset();
            document.endInstance();
        }
        enumerator.reset();
        // Instances already written stay in the document; the class is only listed as failed.
        if (converter.errorCount() > 0) {
            hadFailures = true;
            failedClasses.append(u"  ").append(className).append(u"\n");
        }
    }

    document.endDocument();
    // A document cut short by a failed write must not be delivered as complete.
    if (const std::uint32_t error = document.close()) {
        g_Log.SetOrigin(u"Tarnwick::dumpList");
        g_Log.LogError(u"Failed to write a file, file=%ws, error=0x%08x.", settings.TempFileName, error);
        // The name is withdrawn before the deletion, so that a stop no longer acts on it. After a
        // successful run it stays registered when dumpList returns.
        platform::keepOnStopSignal();
        platform::deleteFile(settings.TempFileName);
        return error;
    }

    // Reached only once the file has closed without error; an earlier return leaves these fields
    // as they were.
    settings.QueryCount = queryCount;
    settings.InstanceCount = instanceCount;
    settings.PropertyCount = propertyCount;
    settings.FailedClasses = failedClasses;
    settings.HadFailures = hadFailures;

    g_Log.SetOrigin(u"Tarnwick::dumpList");
    g_Log.LogInformation(u"Statistics, queries=%d, instances=%d, properties=%d.", queryCount, instanceCount,
                         propertyCount);
    platform::writeConsole(wformat(u"XML data was generated. WMI Queries=%d, WMI Instances=%d, WMI Properties=%d.\n",
                                   queryCount, instanceCount, propertyCount));
    return 0;
}

} // namespace zv
