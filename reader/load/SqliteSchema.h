#pragma once
// The SQLite database's tables and views: reader/load/sqlite-schema.sql,
// built into the program.

#include <string_view>

namespace zv::reader::load {

extern const std::string_view kSqliteSchema;

} // namespace zv::reader::load
