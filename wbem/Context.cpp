/*
 * Keeps the named values in the order they were first set. Setting a name again, in any letter
 * case, replaces its value in place and keeps the first spelling.
 */
#include "wbem/Context.h"

#include <new>

#include "wbem/Names.h"

namespace zv::wbem {

Context* Context::create() {
    return new (std::nothrow) Context();
}

HRESULT Context::SetValue(const OLECHAR* name, LONG flags, VARIANT* value) {
    HRESULT result = WBEM_S_NO_ERROR;
    if (name == nullptr || *name == 0 || flags != 0 || value == nullptr)
        result = WBEM_E_INVALID_PARAMETER;
    if (result >= 0) {
        // Copied before the list is touched, so a failed copy leaves the entry's earlier value as
        // it was.
        auto copy = std::make_unique<Variant>();
        if (VariantCopy(copy->get(), value) < 0) {
            result = WBEM_E_OUT_OF_MEMORY;
        } else {
            bool replaced = false;
            for (Entry& entry : entries_)
                if (sameName(entry.name, name)) {
                    entry.value = std::move(copy);
                    replaced = true;
                    break;
                }
            if (!replaced)
                entries_.push_back(Entry{name, std::move(copy)});
        }
    }
    return result;
}

} // namespace zv::wbem
