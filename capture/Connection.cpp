/*
 * Connects to WMI through COM and sets the security of the proxies that come from it. initialize
 * prepares process security, a context and a locator, then connects with default settings and, for
 * a named server, once more with Kerberos. What worked is kept in authenticationService and
 * serverPrincipal, which setProxySecurity reads for services and later for each enumerator of
 * dumpList. initialize must therefore run before any query.
 */
#include <string>
#include <string_view>

#include "capture/Tarnwick.h"
#include "log/CCommonLog.h"
#include "platform/System.h"

namespace zv {

namespace {

// Cut off the authority to leave the bare server name, so it must match the start of the format
// used in initialize.
constexpr std::u16string_view kKerberosPrefix = u"Kerberos:";

// A system error code as a failure status, the way COM wraps one.
HRESULT statusFromSystemError(std::uint32_t code) {
    // Error 5 becomes 0x80070005. The top bit makes the status negative, which is what callers
    // test, and only the low 16 bits of the code are kept.
    return hresult(0x80070000u | (code & 0xFFFFu));
}

} // namespace

Tarnwick::~Tarnwick() {
    release();
}

// Each step returns its own status on failure. Objects made by earlier steps stay in the members
// until release.
HRESULT Tarnwick::initialize(const BSTR path) {
    const char16_t* const pathText = wideText(path);
    g_Log.SetOrigin(u"Tarnwick::initialize");
    const platform::ComCalls& com = com_;
    com.initialize(nullptr);

    // Holds for the whole process and must come before the first object is created. COM accepts it
    // once: a later call gets RPC_E_TOO_LATE, which would end initialize here.
    HRESULT hr = com.initializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_PKT,
                                      RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE, nullptr);
    if (hr < 0) {
        g_Log.SetOrigin(u"Tarnwick::initialize");
        g_Log.LogError(u"Error to initialize security context, error=0x%08x", hr);
        return hr;
    }

    hr = com.createInstance(CLSID_WbemContext, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemContext, context.outVoid());
    g_Log.SetOrigin(u"Tarnwick::initialize");
    if (hr < 0) {
        g_Log.LogError(u"Error to create a WmiContext, error=0x%08x.", hr);
        return hr;
    }
    g_Log.LogVerbose(u"Created a WmiContext.");

    hr = com.createInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator, locator.outVoid());
    g_Log.SetOrigin(u"Tarnwick::initialize");
    if (hr < 0) {
        g_Log.LogError(u"Error to create a WmiLocator, error=0x%08x.", hr);
        return hr;
    }
    g_Log.LogVerbose(u"Created a WmiLocator.");

    constexpr std::u16string_view applicationName = u"ZvTarnwick";
    {
        // The block ends the life of the Variant, and with it the string, right after SetValue has
        // run.
        Variant value;
        value->vt = VT_BSTR;
        value->bstrVal = allocBstr(applicationName);
        hr = context->SetValue(oleText(u"ApplicationName"), 0, value.get());
    }
    g_Log.SetOrigin(u"Tarnwick::initialize");
    if (hr < 0) {
        g_Log.LogError(u"Error to set ApplicationName, error=0x%08x.", hr);
        return hr;
    }
    g_Log.LogVerbose(u"Setting the ApplicationName completed: %s", applicationName);

    std::u16string computer;
    if (const std::uint32_t error = platform::computerName(computer)) {
        // computerName gives a positive system error code, which a test for a negative status
        // would take for success.
        hr = statusFromSystemError(error);
        g_Log.SetOrigin(u"Tarnwick::initialize");
        g_Log.LogError(u"Error to get ComputerName, error=0x%08x.", hr);
        return hr;
    }
    {
        Variant value;
        value->vt = VT_BSTR;
        value->bstrVal = allocBstr(computer);
        hr = context->SetValue(oleText(u"MachineName"), 0, value.get());
    }
    if (hr < 0) {
        g_Log.SetOrigin(u"Tarnwick::initialize");
        g_Log.LogError(u"Error to set MachineName, error=0x%08x.", hr);
        return hr;
    }
    {
        Variant value;
        value->vt = VT_I4;
        value->lVal = 1033;
        hr = context->SetValue(oleText(u"LocaleID"), 0, value.get());
    }
    if (hr < 0) {
        g_Log.SetOrigin(u"Tarnwick::initialize");
        g_Log.LogError(u"Error to set Locale ID, error=0x%08x.", hr);
        return hr;
    }

    g_Log.SetOrigin(u"Tarnwick::initialize");
    g_Log.LogVerbose(u"Trying to connect using default settings. Path = %s.", pathText);
    // With no user and no password given, the connection uses the identity of the caller.
    hr = locator->ConnectServer(path, nullptr, nullptr, nullptr, 0, nullptr, context.get(), services.out());
    const std::uint32_t majorVersion = platform::osMajorVersion();

    HRESULT result = hr;
    g_Log.SetOrigin(u"Tarnwick::initialize");
    if (hr >= 0) {
        g_Log.LogInformation(u"Connected the server using default settings. Path = %s.", pathText);
    } else if (hr == static_cast<HRESULT>(WBEM_E_LOCAL_CREDENTIALS)) {
        // There is no second attempt for this status, and capture has a message of its own for it.
        g_Log.LogError(u"Connection error, error=0x%08x, path=%ws.", hr, pathText);
        g_Log.LogError(u"User specified a username/password/authority on a local connection. The user must use a "
                       u"blank username/password and rely on default security.");
        return hr;
    } else {
        const std::u16string_view text = oleView(path);
        // Kerberos needs a server to name, so a path such as "\\.\root\cimv2" gets no second
        // attempt. The length is tested first because text[2] is read afterwards.
        if (majorVersion >= 5 && text.size() >= 3 && text.substr(0, 2) == u"\\\\" && text[2] != u'.') {
            const std::u16string_view rest = text.substr(2);
            // If no backslash follows, find returns npos and the whole rest is the server name.
            const std::u16string_view server = rest.substr(0, rest.find(u'\\'));
            ComString authority;
            // The precision ends the text at the server name: for "\\srv1\root\cimv2" the rest is
            // "srv1\root\cimv2", its first 4 characters are taken, and the authority is
            // "Kerberos:srv1".
            format(authority, u"Kerberos:%.*s", static_cast<int>(server.size()), rest);
            g_Log.LogInformation(u"Failed to conect using default setting hence trying to connect using settings, "
                                 u"error=0x%08x, path = %s, authorization = %s.",
                                 hr, pathText, wideText(authority.get()));
            hr = locator->ConnectServer(path, nullptr, nullptr, nullptr, 0, authority.get(), context.get(),
                                        services.out());
            g_Log.SetOrigin(u"Tarnwick::initialize");
            if (hr < 0) {
                g_Log.LogError(u"Connection error, error=0x%08x, path=%ws.", hr, pathText);
                return hr;
            }
            g_Log.LogInformation(u"Connected the server using settings: Path = %ws, Authorization = %ws.", pathText,
                                 wideText(authority.get()));
            // Set only after the connection stands, and before setProxySecurity runs below, so
            // that the proxies use the same service as the connection.
            authenticationService = RPC_C_AUTHN_GSS_KERBEROS;
            serverPrincipal = ComString(authority.view().substr(kKerberosPrefix.size()));
            // result still holds the failure of the first attempt, and without this line capture
            // would report an error despite the connection.
            result = 0;
        } else {
            g_Log.LogError(u"Connection error, error=0x%08x, path=%ws.", hr, pathText);
            return hr;
        }
    }

    // A failure here is logged but not returned: the result tells only how the connection went.
    if (services)
        setProxySecurity(services.get());
    return result;
}

HRESULT Tarnwick::setProxySecurity(IUnknown* proxy) {
    if (proxy == nullptr)
        return 0;
    // By default COM works out the principal itself. After a Kerberos connection the server is
    // named, "srv1" in the example above.
    OLECHAR* principal = authenticationService == RPC_C_AUTHN_DEFAULT ? COLE_DEFAULT_PRINCIPAL : serverPrincipal.get();
    // Impersonation lets the service act as the caller, which WMI requires for access to its data.
    const HRESULT hr = com_.setProxyBlanket(proxy, authenticationService, RPC_C_AUTHZ_NONE, principal,
                                            RPC_C_AUTHN_LEVEL_PKT, RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE);
    if (hr < 0) {
        g_Log.SetOrigin(u"Tarnwick::setProxySecurity");
        g_Log.LogError(u"Failed to set proxy secutiry, error=0x%08x.", hr);
        return hr;
    }
    return 0;
}

// Interfaces are let go in reverse order of their creation. The authentication service and
// principal keep their values.
HRESULT Tarnwick::release() {
    services.reset();
    locator.reset();
    context.reset();
    g_Log.SetOrigin(u"Tarnwick::release");
    g_Log.LogInformation(u"Released Wbem communication resources");
    return 0;
}

} // namespace zv
