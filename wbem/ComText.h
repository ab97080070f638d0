#pragma once
// COM strings as the service reads them: up to the first zero character,
// a null string being the empty one.

#include <string>
#include <string_view>
#include <vector>

#include "platform/Wmi.h"
#include "wbem/testing/FaultPlan.h"

namespace zv::wbem {

inline std::u16string_view comText(const OLECHAR* text) {
    return text == nullptr ? std::u16string_view() : std::u16string_view(text);
}

// The values a context carries, for a test plan's records.
std::vector<testing::ContextValue> contextValues(IWbemContext* context);

} // namespace zv::wbem
