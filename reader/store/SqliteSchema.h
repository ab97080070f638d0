#pragma once
// The SQLite database's tables and views: reader/store/sqlite-schema.sql,
// built into the program.

#include <string_view>

namespace zv::reader::store {

extern const std::string_view kSqliteSchema;

} // namespace zv::reader::store
