#pragma once
// What a load makes in ClickHouse before it writes: the URL's database and
// the tables and views that are missing there; with a cluster, the shards'
// tables and views on every shard that system.clusters lists for it (in the
// database NAME_local, NAME the URL's), reached over HTTP at the URL's own
// scheme, port and credentials, and the Distributed tables over them in the
// URL's database. Safe to repeat and to race with another loader: only
// what is missing is made, and a name another has just made counts as made.

#include <string>
#include <string_view>

#include "reader/store/ClickHouseClient.h"
#include "reader/store/ClickHouseUrl.h"

namespace zv::reader::store {

// The database of the shards' own tables under a cluster's database.
std::string shardDatabaseOf(const std::string& database);

bool setUpClickHouse(const ClickHouseUrl& url, const std::string& cluster, std::string& error);

// The statements of `schema` whose names the client's database lacks, and
// the columns its tables lack that a later loader added.
bool createMissing(ClickHouseClient& client, std::string_view schema, std::string& error);

} // namespace zv::reader::store
