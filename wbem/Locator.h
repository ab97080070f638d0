#pragma once
// The locator: connects to the namespace of a path.

#include "platform/Wmi.h"
#include "wbem/ComObject.h"

namespace zv::wbem {

class Locator final : public ComObject<IWbemLocator> {
public:
    static Locator* create();

    HRESULT ConnectServer(const BSTR networkResource, const BSTR user, const BSTR password, const BSTR locale,
                          LONG securityFlags, const BSTR authority, IWbemContext* context,
                          IWbemServices** services) override;

private:
    Locator() = default;
    ~Locator() override = default;

};

} // namespace zv::wbem
