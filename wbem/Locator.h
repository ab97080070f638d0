#pragma once
// The locator: connects to the namespace of a path.

#include "platform/Wmi.h"
#include "wbem/ComObject.h"
#include "wbem/Repository.h"

namespace zv::wbem {

class Locator final : public ComObject<IWbemLocator> {
public:
    // Its connections serve `repository`, which outlives it.
    static Locator* create(Repository& repository);

    HRESULT ConnectServer(const BSTR networkResource, const BSTR user, const BSTR password, const BSTR locale,
                          LONG securityFlags, const BSTR authority, IWbemContext* context,
                          IWbemServices** services) override;

private:
    explicit Locator(Repository& repository) : repository_(repository) {}
    ~Locator() override = default;

    Repository& repository_;
};

} // namespace zv::wbem
