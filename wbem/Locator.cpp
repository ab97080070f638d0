/*
 * Checks a connection request and, when it passes, hands out a new Services object bound to the
 * locator's repository. ConnectServer refuses malformed arguments itself and leaves the server,
 * credential and namespace rules to checkConnection.
 */
#include "wbem/Locator.h"

#include <new>

#include "wbem/HostRules.h"
#include "wbem/Services.h"

namespace zv::wbem {

namespace {

// "MS_" and a hexadecimal locale number, as the real service takes it.
bool validLocale(std::u16string_view locale) {
    if (locale.empty())
        return true;
    // Demands at least one digit after the prefix, which is matched with its case: MS_409 passes,
    // MS_ and ms_409 fail.
    if (locale.size() < 4 || locale.substr(0, 3) != u"MS_")
        return false;
    for (char16_t c : locale.substr(3))
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')))
            return false;
    return true;
}

} // namespace

Locator* Locator::create(Repository& repository) {
    return new (std::nothrow) Locator(repository);
}

HRESULT Locator::ConnectServer(const BSTR networkResource, const BSTR user, const BSTR password, const BSTR locale,
                               LONG securityFlags, const BSTR authority, IWbemContext*,
                               IWbemServices** services) {
    // Cleared before the checks, so a failed call leaves the caller with null and not with an old
    // pointer.
    if (services != nullptr)
        *services = nullptr;
    HRESULT result = WBEM_S_NO_ERROR;
    if (services == nullptr || networkResource == nullptr || (securityFlags & ~WBEM_FLAG_CONNECT_USE_MAX_WAIT) != 0 ||
        !validLocale(oleView(locale)))
        result = WBEM_E_INVALID_PARAMETER;
    else
        result = checkConnection(oleView(networkResource), oleView(user), oleView(password), oleView(authority));

    if (result >= 0) {
        Services* created = Services::create(ObjectSite{serverName(), &repository_});
        if (created == nullptr)
            result = WBEM_E_OUT_OF_MEMORY;
        else
            *services = created;
    }
    return result;
}

} // namespace zv::wbem
