#pragma once
// The ClickHouse database's tables and views: reader/load/clickhouse-schema.sql,
// built into the program.

#include <string_view>

namespace zv::reader::load {

extern const std::string_view kClickHouseSchema;

} // namespace zv::reader::load
