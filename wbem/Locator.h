#pragma once
// The locator: connects to the namespace of a path.

#include "platform/Wmi.h"

namespace zv::wbem {

class Locator final : public IWbemLocator {
public:
    static Locator* create();

    HRESULT QueryInterface(REFIID riid, void** ppvObject) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT ConnectServer(const BSTR networkResource, const BSTR user, const BSTR password, const BSTR locale,
                          LONG securityFlags, const BSTR authority, IWbemContext* context,
                          IWbemServices** services) override;

private:
    Locator() = default;
    ~Locator() = default;

    ULONG refs_ = 1;
};

} // namespace zv::wbem
