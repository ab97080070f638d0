#pragma once
// The query form the service understands: SELECT * FROM <class>.

#include <string>
#include <string_view>

#include "platform/Ole.h"

namespace zv::wbem {

// WBEM_S_NO_ERROR with the class name, WBEM_E_INVALID_QUERY_TYPE for a
// language other than WQL, WBEM_E_INVALID_QUERY for any other text.
HRESULT parseQuery(std::u16string_view language, std::u16string_view query, std::u16string& className);

} // namespace zv::wbem
