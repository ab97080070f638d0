#pragma once
// The context object: named values sent along with connections and queries.

#include <memory>
#include <string>
#include <vector>

#include "platform/Wmi.h"
#include "wbem/ComObject.h"

namespace zv::wbem {

class Context final : public ComObject<IWbemContext> {
public:
    static Context* create();

    HRESULT SetValue(const OLECHAR* name, LONG flags, VARIANT* value) override;

    struct Entry {
        std::u16string name;
        std::unique_ptr<Variant> value;
    };
    const std::vector<Entry>& entries() const { return entries_; }

private:
    Context() = default;
    ~Context() override = default;

    std::vector<Entry> entries_;
};

} // namespace zv::wbem
