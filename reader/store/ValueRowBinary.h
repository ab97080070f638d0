#pragma once
// The columns that end a value_history and a current_value row in
// ClickHouse (property, type, is_array, value_int, value_uint, value_real,
// value_text, version_key), in RowBinary form: the same bytes in both
// tables, so that they can be made once, where the instance is prepared.

#include <string_view>

#include "reader/store/RowBinaryRows.h"
#include "reader/values/TypedValue.h"

namespace zv::reader::store {

void appendValueColumns(RowBinaryRows& rows, std::u16string_view property, std::u16string_view type, bool array,
                        const values::TypedValue& value, std::u16string_view versionKey);

} // namespace zv::reader::store
