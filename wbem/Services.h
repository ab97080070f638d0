/*
 * A query front end bound to one ObjectSite, which it takes at creation and keeps for its whole
 * life; the private constructor makes create the way to obtain one.
 */
#pragma once
// A connected namespace: runs queries.

#include <string>

#include "platform/Wmi.h"
#include "wbem/ComObject.h"
#include "wbem/ClassObject.h"
#include "wbem/ProxyBlanket.h"

namespace zv::wbem {

class Services final : public ComObject<IWbemServices, ProxyTarget> {
public:
    static Services* create(ObjectSite site);

    HRESULT ExecQuery(const BSTR language, const BSTR query, LONG flags, IWbemContext* context,
                      IEnumWbemClassObject** enumerator) override;

private:
    explicit Services(ObjectSite site);
    ~Services() override = default;

    ObjectSite site_;
};

} // namespace zv::wbem
