#pragma once
// The ClickHouse database's tables and views: reader/store/clickhouse-schema.sql,
// and the Distributed tables of a cluster over them:
// reader/store/clickhouse-cluster.sql, built into the program.

#include <string_view>

namespace zv::reader::store {

extern const std::string_view kClickHouseSchema;
// Its names zv_shards (the cluster) and zv_local (the shards' database)
// stand for the ones a load is given.
extern const std::string_view kClickHouseClusterSchema;

} // namespace zv::reader::store
