#pragma once
// The capture: one connection to the management service, and the run that
// hands every instance of the listed classes to the document writer.

#include <cstdint>
#include <string>
#include <type_traits>

#include "platform/ComCalls.h"
#include "platform/Ole.h"
#include "platform/Wmi.h"
#include "text/WideFormat.h"

namespace zv {

class DumpConfig;

class Tarnwick {
public:
    // Every COM call that no interface carries goes through `com`.
    explicit Tarnwick(const platform::ComCalls& com) : com_(com) {}
    ~Tarnwick();
    Tarnwick(const Tarnwick&) = delete;
    Tarnwick& operator=(const Tarnwick&) = delete;

    // Connection (a negative status is the code of the step that failed).
    HRESULT initialize(const BSTR path);
    HRESULT setProxySecurity(IUnknown* proxy);
    HRESULT release();

    // The run: 1 on success, 0 with ErrorText set on failure.
    int capture(DumpConfig& settings);
    // 0, or the system error code of the document file that failed.
    std::uint32_t dumpList(DumpConfig& settings);

    template <class... Args>
    static void format(ComString& holder, FormatString<std::type_identity_t<Args>...> format, const Args&... args) {
        holder = ComString(wformat<Args...>(format, args...));
    }

    static void errorReport(HRESULT code);

    ComPtr<IWbemContext> context;
    ComPtr<IWbemLocator> locator;
    ComPtr<IWbemServices> services;
    std::uint32_t authenticationService = RPC_C_AUTHN_DEFAULT;
    ComString serverPrincipal;

private:
    platform::ComCalls com_;
};

} // namespace zv
