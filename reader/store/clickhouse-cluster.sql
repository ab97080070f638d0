-- A fleet's snapshots over the shards of a cluster. On every shard, the
-- tables and views of clickhouse-schema.sql in the database zv_local;
-- then, on the server the loader talks to, these statements in the
-- database zv, zv_shards the cluster's name in remote_servers.
-- load --clickhouse 'http://HOST:8123/?database=zv' --cluster NAME makes
-- it all, NAME for zv_shards and zv_local for zv_local; by hand:
--   clickhouse-client --database zv_local --multiquery <clickhouse-schema.sql
--   clickhouse-client --database zv --multiquery <clickhouse-cluster.sql Each host's
-- rows go to one shard (by intHash64(host_id): the ids are all odd), so that each shard's views see the whole history of
-- their hosts, and the views below are those of every shard together. The
-- loader inserts with insert_distributed_sync=1: a query right after a load
-- sees its rows.

CREATE TABLE IF NOT EXISTS host AS zv_local.host
ENGINE = Distributed(zv_shards, zv_local, host, intHash64(host_id));
CREATE TABLE IF NOT EXISTS snapshot AS zv_local.snapshot
ENGINE = Distributed(zv_shards, zv_local, snapshot, intHash64(host_id));
CREATE TABLE IF NOT EXISTS instance AS zv_local.instance
ENGINE = Distributed(zv_shards, zv_local, instance, intHash64(host_id));
CREATE TABLE IF NOT EXISTS instance_event AS zv_local.instance_event
ENGINE = Distributed(zv_shards, zv_local, instance_event, intHash64(host_id));
CREATE TABLE IF NOT EXISTS value_history AS zv_local.value_history
ENGINE = Distributed(zv_shards, zv_local, value_history, intHash64(host_id));
CREATE TABLE IF NOT EXISTS value_change AS zv_local.value_change
ENGINE = Distributed(zv_shards, zv_local, value_change, intHash64(host_id));
CREATE TABLE IF NOT EXISTS journal_cursor AS zv_local.journal_cursor
ENGINE = Distributed(zv_shards, zv_local, journal_cursor, cityHash64(file));
CREATE TABLE IF NOT EXISTS pending_record AS zv_local.pending_record
ENGINE = Distributed(zv_shards, zv_local, pending_record, cityHash64(delivery));
CREATE TABLE IF NOT EXISTS document_digest AS zv_local.document_digest
ENGINE = Distributed(zv_shards, zv_local, document_digest, intHash64(host_id));
CREATE TABLE IF NOT EXISTS loaded_record AS zv_local.loaded_record
ENGINE = Distributed(zv_shards, zv_local, loaded_record, cityHash64(delivery));
CREATE TABLE IF NOT EXISTS current_value AS zv_local.current_value
ENGINE = Distributed(zv_shards, zv_local, current_value, intHash64(host_id));
CREATE TABLE IF NOT EXISTS current_instance AS zv_local.current_instance
ENGINE = Distributed(zv_shards, zv_local, current_instance, intHash64(host_id));

CREATE TABLE IF NOT EXISTS latest_snapshot AS zv_local.latest_snapshot
ENGINE = Distributed(zv_shards, zv_local, latest_snapshot);
CREATE TABLE IF NOT EXISTS latest_value AS zv_local.latest_value
ENGINE = Distributed(zv_shards, zv_local, latest_value);
CREATE TABLE IF NOT EXISTS changes AS zv_local.changes
ENGINE = Distributed(zv_shards, zv_local, changes);
CREATE TABLE IF NOT EXISTS instance_changes AS zv_local.instance_changes
ENGINE = Distributed(zv_shards, zv_local, instance_changes);
CREATE TABLE IF NOT EXISTS drift_ignore AS zv_local.drift_ignore
ENGINE = Distributed(zv_shards, zv_local, drift_ignore, cityHash64(class_key));
