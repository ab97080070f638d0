#pragma once
// The ClickHouse database's tables and views: reader/store/clickhouse-schema.sql,
// built into the program.

#include <string_view>

namespace zv::reader::store {

extern const std::string_view kClickHouseSchema;

} // namespace zv::reader::store
