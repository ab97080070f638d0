/*
 * Searches the recorded blankets for the test and turns VARIANTs into values that a plan or a
 * record can keep.
 */
#include "support/FaultPlan.h"

namespace zv::test {

// Searches from the end, so the latest blanket wins. The pointer leads into `blankets` and is
// invalid once another record makes the vector grow.
const wbem::ProxyBlanket* FaultPlan::namespaceBlanket() const {
    for (auto it = blankets.rbegin(); it != blankets.rend(); ++it)
        if (it->kind == ProxyKind::Namespace)
            return &it->blanket;
    return nullptr;
}

const wbem::ProxyBlanket* FaultPlan::enumeratorBlanket(std::size_t n) const {
    for (auto it = blankets.rbegin(); it != blankets.rend(); ++it)
        if (it->kind == ProxyKind::Enumerator && it->sequence == n)
            return &it->blanket;
    return nullptr;
}

// A plain structure copy: a string pointer is carried over and not duplicated, so the caller must
// not clear its own VARIANT afterwards.
std::shared_ptr<Variant> rawValue(const VARIANT& value) {
    auto held = std::make_shared<Variant>();
    *held->get() = value;
    return held;
}

// Types without a case keep just their type. A null BSTR leaves the text empty, and a true VT_BOOL
// reads as -1.
ContextValue describe(std::u16string_view name, const VARIANT& value) {
    ContextValue d;
    d.name = std::u16string(name);
    d.type = value.vt;
    switch (value.vt) {
    case VT_BSTR:
        if (value.bstrVal != nullptr)
            d.text = std::u16string(bstrView(value.bstrVal));
        break;
    case VT_I2:
        d.integer = value.iVal;
        break;
    case VT_I4:
    case VT_INT:
        d.integer = value.lVal;
        break;
    case VT_UI4:
    case VT_UINT:
        d.integer = value.ulVal;
        break;
    case VT_UI1:
        d.integer = value.bVal;
        break;
    case VT_BOOL:
        d.integer = value.boolVal;
        break;
    default:
        break;
    }
    return d;
}

} // namespace zv::test
