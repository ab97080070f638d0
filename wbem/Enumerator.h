#pragma once
// The answer to a query: instances of the class and of its subclasses,
// each produced only when Next asks for it.

#include <memory>
#include <vector>

#include "platform/Wmi.h"
#include "wbem/ComObject.h"
#include "wbem/ClassObject.h"
#include "wbem/ProxyBlanket.h"

namespace zv::wbem {

class Enumerator final : public ComObject<IEnumWbemClassObject, ProxyTarget> {
public:
    static Enumerator* create(std::vector<const ClassModel*> classes, ObjectSite site, bool forwardOnly);

    HRESULT Reset() override;
    HRESULT Next(LONG timeout, ULONG count, IWbemClassObject** objects, ULONG* returned) override;

private:
    Enumerator(std::vector<const ClassModel*> classes, ObjectSite site, bool forwardOnly);
    ~Enumerator() override = default;

    // WBEM_S_FALSE at the end.
    HRESULT produce(ClassObject*& object);

    std::vector<const ClassModel*> classes_;
    ObjectSite site_;
    bool forwardOnly_;
    std::size_t classIndex_ = 0;
    std::unique_ptr<InstanceCursor> cursor_;
    ULONG delivered_ = 0;
};

} // namespace zv::wbem
