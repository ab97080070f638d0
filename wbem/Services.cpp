/*
 * Turns a query into an enumerator: the text is parsed down to one class name, the name is looked
 * up in the site's repository, and that class with its subclasses goes to a new Enumerator. Each
 * step runs only while the result is still a success, so the first failure is the code the caller
 * gets.
 */
#include "wbem/Services.h"

#include <new>

#include "wbem/Enumerator.h"
#include "wbem/Names.h"
#include "wbem/QueryParser.h"
#include "wbem/Repository.h"

namespace zv::wbem {

Services* Services::create(ObjectSite site) {
    return new (std::nothrow) Services(site);
}

Services::Services(ObjectSite site) : site_(site) {}

HRESULT Services::ExecQuery(const BSTR language, const BSTR query, LONG flags, IWbemContext*,
                            IEnumWbemClassObject** enumerator) {
    // Cleared before any check, so that a failed call leaves a null pointer behind and not a stale
    // one.
    if (enumerator != nullptr)
        *enumerator = nullptr;
    constexpr LONG kKnownFlags = WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY;
    std::u16string className;
    HRESULT result = WBEM_S_NO_ERROR;
    if (query == nullptr || enumerator == nullptr || (flags & ~kKnownFlags) != 0)
        result = WBEM_E_INVALID_PARAMETER;
    else
        result = parseQuery(oleView(language), oleView(query), className);
    const ClassModel* model = result >= 0 ? site_.repository->findClass(className) : nullptr;
    if (result >= 0 && model == nullptr)
        result = WBEM_E_INVALID_CLASS;
    if (result >= 0) {
        std::vector<const ClassModel*> classes = site_.repository->classWithSubclasses(*model);
        Enumerator* created =
            Enumerator::create(std::move(classes), site_, (flags & WBEM_FLAG_FORWARD_ONLY) != 0);
        if (created == nullptr)
            result = WBEM_E_OUT_OF_MEMORY;
        else
            *enumerator = created;
    }
    return result;
}

} // namespace zv::wbem
