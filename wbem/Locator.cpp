#include "wbem/Locator.h"

#include <new>

#include "wbem/ComText.h"
#include "wbem/HostRules.h"
#include "wbem/Service.h"
#include "wbem/Services.h"

namespace zv::wbem {

namespace {

// "MS_" and a hexadecimal locale number, as the real service takes it.
bool validLocale(std::u16string_view locale) {
    if (locale.empty())
        return true;
    if (locale.size() < 4 || locale.substr(0, 3) != u"MS_")
        return false;
    for (char16_t c : locale.substr(3))
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')))
            return false;
    return true;
}

} // namespace

Locator* Locator::create() {
    return new (std::nothrow) Locator();
}

HRESULT Locator::QueryInterface(REFIID riid, void** ppvObject) {
    if (ppvObject == nullptr)
        return E_POINTER;
    *ppvObject = nullptr;
    if (riid == IID_IUnknown || riid == IID_IWbemLocator)
        *ppvObject = static_cast<IWbemLocator*>(this);
    else
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

ULONG Locator::AddRef() {
    return ++refs_;
}

ULONG Locator::Release() {
    const ULONG left = --refs_;
    if (left == 0)
        delete this;
    return left;
}

HRESULT Locator::ConnectServer(const BSTR networkResource, const BSTR user, const BSTR password, const BSTR locale,
                               LONG securityFlags, const BSTR authority, IWbemContext* context,
                               IWbemServices** services) {
    if (services != nullptr)
        *services = nullptr;
    HRESULT result = WBEM_S_NO_ERROR;
    if (services == nullptr || networkResource == nullptr || (securityFlags & ~WBEM_FLAG_CONNECT_USE_MAX_WAIT) != 0 ||
        !validLocale(comText(locale)))
        result = WBEM_E_INVALID_PARAMETER;
    else
        result = checkConnection(comText(networkResource), comText(user), comText(password), comText(authority));

    testing::FaultPlan* plan = testing::activePlan();
    if (plan != nullptr) {
        const int call = plan->connectCalls++;
        if (call < 2 && plan->connect[call] && *plan->connect[call] < 0)
            result = *plan->connect[call];
    }
    if (result >= 0) {
        Services* created = Services::create(ObjectSite{serverName(), &activeRepository()},
                                             std::u16string(comText(networkResource)));
        if (created == nullptr)
            result = WBEM_E_OUT_OF_MEMORY;
        else
            *services = created;
    }
    if (plan != nullptr) {
        testing::ConnectRecord record;
        record.path = std::u16string(comText(networkResource));
        record.user = !comText(user).empty();
        record.password = !comText(password).empty();
        record.locale = !comText(locale).empty();
        if (authority != nullptr)
            record.authority = std::u16string(comText(authority));
        record.flags = securityFlags;
        record.context = context != nullptr;
        record.contextValues = contextValues(context);
        record.result = result;
        plan->connections.push_back(std::move(record));
    }
    return result;
}

} // namespace zv::wbem
