#pragma once
// A connected namespace: runs queries.

#include <string>

#include "platform/Wmi.h"
#include "wbem/ClassObject.h"
#include "wbem/ProxyBlanket.h"

namespace zv::wbem {

class Services final : public IWbemServices, public ProxyTarget {
public:
    static Services* create(ObjectSite site);

    HRESULT QueryInterface(REFIID riid, void** ppvObject) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT ExecQuery(const BSTR language, const BSTR query, LONG flags, IWbemContext* context,
                      IEnumWbemClassObject** enumerator) override;

private:
    explicit Services(ObjectSite site);
    ~Services() = default;

    ULONG refs_ = 1;
    ObjectSite site_;
};

} // namespace zv::wbem
