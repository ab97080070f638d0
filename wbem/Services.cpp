#include "wbem/Services.h"

#include <new>

#include "wbem/ComText.h"
#include "wbem/Enumerator.h"
#include "wbem/Names.h"
#include "wbem/QueryParser.h"
#include "wbem/Repository.h"

namespace zv::wbem {

Services* Services::create(ObjectSite site, std::u16string path) {
    return new (std::nothrow) Services(site, std::move(path));
}

Services::Services(ObjectSite site, std::u16string path) : site_(site) {
    kind = ProxyKind::Namespace;
    label = std::move(path);
}

HRESULT Services::QueryInterface(REFIID riid, void** ppvObject) {
    if (ppvObject == nullptr)
        return E_POINTER;
    *ppvObject = nullptr;
    if (riid == IID_IUnknown || riid == IID_IWbemServices)
        *ppvObject = static_cast<IWbemServices*>(this);
    else if (riid == IID_IClientSecurity)
        *ppvObject = static_cast<IClientSecurity*>(this);
    else
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

ULONG Services::AddRef() {
    return ++refs_;
}

ULONG Services::Release() {
    const ULONG left = --refs_;
    if (left == 0)
        delete this;
    return left;
}

HRESULT Services::ExecQuery(const BSTR language, const BSTR query, LONG flags, IWbemContext* context,
                            IEnumWbemClassObject** enumerator) {
    if (enumerator != nullptr)
        *enumerator = nullptr;
    constexpr LONG kKnownFlags = WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY;
    std::u16string className;
    HRESULT result = WBEM_S_NO_ERROR;
    if (query == nullptr || enumerator == nullptr || (flags & ~kKnownFlags) != 0)
        result = WBEM_E_INVALID_PARAMETER;
    else
        result = parseQuery(comText(language), comText(query), className);
    const ClassModel* model = result >= 0 ? site_.repository->findClass(className) : nullptr;
    if (result >= 0 && model == nullptr)
        result = WBEM_E_INVALID_CLASS;
    bool answer = result >= 0;

    Enumerator::Faults faults;
    testing::FaultPlan* plan = testing::activePlan();
    if (plan != nullptr) {
        for (const testing::QueryFault& f : plan->queries)
            if (f.className.empty() || sameName(f.className, className)) {
                result = f.status;
                answer = f.withEnumerator && enumerator != nullptr;
                break;
            }
        for (const testing::EnumeratorFault& f : plan->enumerators)
            if (f.className.empty() || sameName(f.className, className)) {
                faults.failure = f;
                break;
            }
        faults.properties = plan->properties;
        faults.values = plan->values;
    }

    if (answer) {
        std::vector<const ClassModel*> classes;
        if (model != nullptr)
            classes = site_.repository->classWithSubclasses(*model);
        Enumerator* created = Enumerator::create(std::move(classes), site_, (flags & WBEM_FLAG_FORWARD_ONLY) != 0,
                                                 std::u16string(comText(query)), std::move(faults));
        if (created == nullptr) {
            result = WBEM_E_OUT_OF_MEMORY;
        } else {
            if (plan != nullptr)
                created->sequence = plan->enumeratorsHandedOut++;
            *enumerator = created;
        }
    }
    if (plan != nullptr)
        plan->queriesRun.push_back(testing::QueryRecord{std::u16string(comText(language)),
                                                        std::u16string(comText(query)), flags, context != nullptr,
                                                        contextValues(context), result,
                                                        enumerator != nullptr && *enumerator != nullptr});
    return result;
}

} // namespace zv::wbem
