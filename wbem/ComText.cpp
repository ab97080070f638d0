/*
 * Describes the entries of a context that is this service's own Context; a null context or another
 * implementation of the interface yields an empty list.
 */
#include "wbem/ComText.h"

#include "wbem/Context.h"

namespace zv::wbem {

std::vector<testing::ContextValue> contextValues(IWbemContext* context) {
    std::vector<testing::ContextValue> values;
    const auto* ours = dynamic_cast<const Context*>(context);
    if (ours == nullptr)
        return values;
    for (const Context::Entry& entry : ours->entries())
        values.push_back(testing::describe(entry.name, *entry.value->get()));
    return values;
}

} // namespace zv::wbem
