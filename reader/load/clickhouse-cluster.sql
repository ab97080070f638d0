-- A fleet's snapshots over the shards of a cluster. On every shard, the
-- tables and views of clickhouse-schema.sql in the database zv_local:
--   clickhouse-client --database zv_local --multiquery <clickhouse-schema.sql
-- Then, on the server the loader talks to, these statements in the
-- database zv (replace zv_shards by the cluster's name in remote_servers):
--   clickhouse-client --database zv --multiquery <clickhouse-cluster.sql
-- and load with --clickhouse 'http://HOST:8123/?database=zv'. Each host's
-- rows go to one shard, so that each shard's views see the whole history of
-- their hosts, and the views below are those of every shard together. The
-- loader inserts with insert_distributed_sync=1: a query right after a load
-- sees its rows.

CREATE TABLE IF NOT EXISTS snapshots AS zv_local.snapshots
ENGINE = Distributed(zv_shards, zv_local, snapshots, cityHash64(host, machine_id));
CREATE TABLE IF NOT EXISTS property_values AS zv_local.property_values
ENGINE = Distributed(zv_shards, zv_local, property_values, cityHash64(host, machine_id));
CREATE TABLE IF NOT EXISTS value_changes AS zv_local.value_changes
ENGINE = Distributed(zv_shards, zv_local, value_changes, cityHash64(host, machine_id));
CREATE TABLE IF NOT EXISTS instance_removals AS zv_local.instance_removals
ENGINE = Distributed(zv_shards, zv_local, instance_removals, cityHash64(host, machine_id));

CREATE TABLE IF NOT EXISTS latest_snapshots AS zv_local.latest_snapshots
ENGINE = Distributed(zv_shards, zv_local, latest_snapshots);
CREATE TABLE IF NOT EXISTS latest_values AS zv_local.latest_values
ENGINE = Distributed(zv_shards, zv_local, latest_values);
CREATE TABLE IF NOT EXISTS changes AS zv_local.changes
ENGINE = Distributed(zv_shards, zv_local, changes);
