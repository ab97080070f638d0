#pragma once
// A fixture repository served through the real COM entry points, with a
// connected namespace, for the tests of the service.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ComCalls.h"
#include "platform/Wmi.h"
#include "support/FixtureClasses.h"
#include "support/ScopedService.h"

namespace zv::wbem {

class ServiceSession {
public:
    explicit ServiceSession(std::size_t generated = 3) : scope_(repository_, &plan_) {
        EXPECT_TRUE(fixtures::addFixtureClasses(repository_, generated, &produced));
        CoInitialize(nullptr);
    }

    // CoCreateInstance of an in-process server through the calls a capture
    // is handed, so that the session's fault plan stands in between.
    HRESULT createInProcess(const CLSID& classId, const IID& interfaceId, void** object) const {
        return scope_.calls().createInstance(classId, nullptr, CLSCTX_INPROC_SERVER, interfaceId, object);
    }

    const platform::ComCalls& calls() const { return scope_.calls(); }

    // Connects to \\localhost\root\ZVX; false if that failed.
    bool connect() {
        if (!locator) {
            const HRESULT hr = createInProcess(CLSID_WbemLocator, IID_IWbemLocator, locator.outVoid());
            if (hr != S_OK)
                return false;
        }
        ComString path(u"\\\\localhost\\root\\ZVX");
        return locator->ConnectServer(path.get(), nullptr, nullptr, nullptr, 0, nullptr, nullptr,
                                      services.out()) == WBEM_S_NO_ERROR;
    }

    HRESULT query(std::u16string_view text, ComPtr<IEnumWbemClassObject>& enumerator,
                  std::u16string_view language = u"WQL", LONG flags = WBEM_FLAG_FORWARD_ONLY) {
        ComString lang(language);
        ComString q(text);
        return services->ExecQuery(lang.get(), q.get(), flags, nullptr, enumerator.out());
    }

    // Every object of the query, in order.
    std::vector<ComPtr<IWbemClassObject>> all(std::u16string_view text) {
        std::vector<ComPtr<IWbemClassObject>> objects;
        ComPtr<IEnumWbemClassObject> enumerator;
        if (query(text, enumerator) != WBEM_S_NO_ERROR || !enumerator)
            return objects;
        for (;;) {
            ComPtr<IWbemClassObject> object;
            ULONG returned = 0;
            const HRESULT hr = enumerator->Next(WBEM_INFINITE, 1, object.out(), &returned);
            if (hr != WBEM_S_NO_ERROR || returned != 1)
                break;
            objects.push_back(std::move(object));
        }
        return objects;
    }

    Repository repository_;
    test::FaultPlan plan_;
    std::size_t produced = 0;

private:
    test::ScopedService scope_;

public:
    ComPtr<IWbemLocator> locator;
    ComPtr<IWbemServices> services;
};

inline std::u16string textOf(IWbemClassObject* object, const char16_t* name) {
    Variant value;
    if (object->Get(name, 0, value.out(), nullptr, nullptr) != WBEM_S_NO_ERROR || value->vt != VT_BSTR)
        return u"<none>";
    return std::u16string(value->bstrVal, SysStringLen(value->bstrVal));
}

} // namespace zv::wbem
