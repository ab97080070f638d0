-- The snapshots of hosts as rows in ClickHouse, with the tables, columns
-- and views of the SQLite database, in the dialect that ClickHouse 18.16
-- and current releases share. Append-only: rows are added, never updated.
-- Every row carries the host_id of its host (the key that puts a host on
-- one shard) and the snapshot_id of the load that wrote it; the views show
-- a row only when the snapshot row of that snapshot_id exists, and the
-- snapshot row is written last, so that a killed or failed load leaves
-- nothing visible. Ids are derived by the loader: a host's from its name
-- and machine id, a snapshot's from its host and run id, an instance's
-- from its host and identity, so that loaders side by side that load one
-- delivery write the same rows; the tables fold such rows (Replacing
-- MergeTree, whose key tells a row), and the views and the loader's own
-- reading count each once before the engine has folded them. Times are
-- microseconds since 1970 UTC; *_key columns hold names folded to lower
-- case. Aliases never reuse a column's name: ClickHouse would read the
-- column inside an aggregate as the alias.

CREATE TABLE IF NOT EXISTS host (
    host_id Int64,
    host_name String,
    machine_id String
) ENGINE = ReplacingMergeTree()
ORDER BY (host_id);

CREATE TABLE IF NOT EXISTS snapshot (
    snapshot_id Int64,
    host_id Int64,
    host_name String,
    machine_id String,
    run_id String,
    taken_at Int64,
    taken_at_utc String,
    queries Nullable(Int64),
    instances Nullable(Int64),
    properties Nullable(Int64),
    failed_classes String,
    source String,
    in_history UInt8,
    -- The host's own time then, "yyyy-mm-ddThh:mm:ss+hh:mm", '' in rows loaded before it was kept.
    taken_local String
) ENGINE = ReplacingMergeTree()
PARTITION BY toYYYYMM(toDateTime(intDiv(taken_at, 1000000)))
ORDER BY (host_id, taken_at, snapshot_id);

CREATE TABLE IF NOT EXISTS instance (
    instance_id Int64,
    host_id Int64,
    class String,
    class_key String,
    path String,
    identity String,
    keyless UInt8,
    snapshot_id Int64
) ENGINE = ReplacingMergeTree()
ORDER BY (host_id, class_key, instance_id);

CREATE TABLE IF NOT EXISTS instance_event (
    instance_id Int64,
    host_id Int64,
    snapshot_id Int64,
    taken_at Int64,
    present UInt8
) ENGINE = ReplacingMergeTree()
PARTITION BY toYYYYMM(toDateTime(intDiv(taken_at, 1000000)))
ORDER BY (host_id, instance_id, taken_at, snapshot_id);

-- value_uint holds a uint64 beyond the signed range, whose decimal text is
-- in value_text as in SQLite.
CREATE TABLE IF NOT EXISTS value_history (
    instance_id Int64,
    host_id Int64,
    property_key String,
    snapshot_id Int64,
    taken_at Int64,
    property String,
    type String,
    is_array UInt8,
    value_int Nullable(Int64),
    value_uint Nullable(UInt64),
    value_real Nullable(Float64),
    value_text Nullable(String),
    version_key Nullable(String)
) ENGINE = ReplacingMergeTree()
PARTITION BY toYYYYMM(toDateTime(intDiv(taken_at, 1000000)))
ORDER BY (host_id, instance_id, property_key, taken_at, snapshot_id);

-- old_value and new_value as text: the integer, the real or the text.
CREATE TABLE IF NOT EXISTS value_change (
    instance_id Int64,
    host_id Int64,
    property_key String,
    snapshot_id Int64,
    old_snapshot_id Int64,
    taken_at Int64,
    property String,
    old_value Nullable(String),
    new_value Nullable(String)
) ENGINE = ReplacingMergeTree()
PARTITION BY toYYYYMM(toDateTime(intDiv(taken_at, 1000000)))
ORDER BY (host_id, taken_at, instance_id, property_key, snapshot_id);

-- The newest row of a file wins.
CREATE TABLE IF NOT EXISTS journal_cursor (
    file String,
    cursor String,
    written_at Int64
) ENGINE = MergeTree()
ORDER BY (file, written_at);

-- A delivery's records until a dropped row says it completed.
CREATE TABLE IF NOT EXISTS pending_record (
    delivery String,
    digest String,
    entry String,
    dropped UInt8,
    written_at Int64
) ENGINE = MergeTree()
ORDER BY (delivery, digest, written_at);

-- The records of each delivery loaded, so that a record sent again is
-- known for what it is.
CREATE TABLE IF NOT EXISTS loaded_record (
    delivery String,
    digest String,
    written_at Int64
) ENGINE = ReplacingMergeTree()
ORDER BY (delivery, digest);

-- A digest of each document file loaded.
CREATE TABLE IF NOT EXISTS document_digest (
    snapshot_id Int64,
    host_id Int64,
    run_id String,
    digest String
) ENGINE = ReplacingMergeTree()
ORDER BY (host_id, run_id);

-- Each host's values now, beside the history: every row of value_history
-- once more, keyed by the class and property a question asks for, so that
-- a question reads the rows of its class and property alone; the row of a
-- key with the greatest `newest` (its taken_at) is the value now. Written
-- before the snapshot row like the history, and read, as the history is,
-- only where that row exists. class_key is the instance's.
CREATE TABLE IF NOT EXISTS current_value (
    class_key String,
    property_key String,
    host_id Int64,
    instance_id Int64,
    snapshot_id Int64,
    newest UInt64,
    property String,
    type String,
    is_array UInt8,
    value_int Nullable(Int64),
    value_uint Nullable(UInt64),
    value_real Nullable(Float64),
    value_text Nullable(String),
    version_key Nullable(String)
) ENGINE = ReplacingMergeTree(newest)
ORDER BY (class_key, property_key, host_id, instance_id);

-- Whether each instance stands in its host's newest snapshot: every row of
-- instance_event once more, keyed by class.
CREATE TABLE IF NOT EXISTS current_instance (
    class_key String,
    host_id Int64,
    instance_id Int64,
    snapshot_id Int64,
    newest UInt64,
    present UInt8
) ENGINE = ReplacingMergeTree(newest)
ORDER BY (class_key, host_id, instance_id);

CREATE VIEW IF NOT EXISTS latest_snapshot AS
SELECT snapshot_id, host_id, host_name, machine_id, run_id, taken_at, taken_at_utc, queries, instances,
       properties, failed_classes, source, in_history
FROM snapshot
WHERE (host_id, taken_at, snapshot_id) IN (
    SELECT host_id, max(taken_at), argMax(snapshot_id, taken_at)
    FROM snapshot WHERE in_history = 1 GROUP BY host_id)
LIMIT 1 BY snapshot_id;

-- An instance stands in the newest snapshot when its newest event says it
-- appeared; a value is the newest row of its property. The newest row is
-- taken as one tuple: argMax passes over NULL arguments, and a value that
-- became NULL would otherwise show the one before.
CREATE VIEW IF NOT EXISTS latest_value AS
SELECT host_name, machine_id, host_id, l_snapshot_id AS snapshot_id, l_taken_at AS taken_at,
       instance_id, class, class_key, path, property, property_key, type, is_array,
       ifNull(toString(value_int), ifNull(toString(value_real), value_text)) AS value,
       value_int, value_uint, value_real, value_text, version_key
FROM (
    SELECT instance_id, host_id, class, class_key, path, property_key,
           tupleElement(newest, 1) AS property, tupleElement(newest, 2) AS type,
           tupleElement(newest, 3) AS is_array, tupleElement(newest, 4) AS value_int,
           tupleElement(newest, 5) AS value_uint, tupleElement(newest, 6) AS value_real,
           tupleElement(newest, 7) AS value_text, tupleElement(newest, 8) AS version_key
    FROM (
        SELECT instance_id, host_id, property_key,
               argMax(tuple(property, type, is_array, value_int, value_uint, value_real, value_text, version_key),
                      taken_at) AS newest
        FROM value_history
        WHERE snapshot_id IN (SELECT snapshot_id FROM snapshot WHERE in_history = 1)
        GROUP BY instance_id, host_id, property_key
    ) ANY INNER JOIN (
        SELECT instance_id, any(class) AS class, any(class_key) AS class_key, any(path) AS path
        FROM instance
        WHERE instance_id IN (
            SELECT instance_id FROM instance_event
            WHERE snapshot_id IN (SELECT snapshot_id FROM snapshot WHERE in_history = 1)
            GROUP BY instance_id HAVING argMax(present, taken_at) = 1)
        GROUP BY instance_id
    ) USING (instance_id)
) ANY INNER JOIN (
    SELECT host_id, host_name, machine_id, snapshot_id AS l_snapshot_id, taken_at AS l_taken_at
    FROM latest_snapshot
) USING (host_id);

CREATE VIEW IF NOT EXISTS changes AS
SELECT host_name, machine_id, host_id, class, class_key, path, instance_id, property, property_key,
       old_value, new_value, old_snapshot_id, old_taken_at, new_snapshot_id, new_taken_at
FROM (
    SELECT host_id, class, class_key, path, instance_id, property, property_key, old_value, new_value,
           old_snapshot_id, new_snapshot_id, new_taken_at
    FROM (
        SELECT DISTINCT instance_id, host_id, property, property_key, old_value, new_value, old_snapshot_id,
               snapshot_id AS new_snapshot_id, taken_at AS new_taken_at
        FROM value_change
        WHERE snapshot_id IN (SELECT snapshot_id FROM snapshot)
    ) ANY INNER JOIN (
        SELECT instance_id, any(class) AS class, any(class_key) AS class_key, any(path) AS path
        FROM instance GROUP BY instance_id
    ) USING (instance_id)
) ANY INNER JOIN (
    SELECT snapshot_id AS old_snapshot_id, taken_at AS old_taken_at, host_name, machine_id FROM snapshot
    LIMIT 1 BY old_snapshot_id
) USING (old_snapshot_id);

CREATE VIEW IF NOT EXISTS instance_changes AS
SELECT host_name, machine_id, host_id, class, class_key, path, instance_id, present, snapshot_id, taken_at
FROM (
    SELECT DISTINCT instance_id, host_id, present, snapshot_id, taken_at
    FROM instance_event
    WHERE snapshot_id IN (SELECT snapshot_id FROM snapshot)
      AND (host_id, taken_at) NOT IN (SELECT host_id, min(taken_at) FROM snapshot WHERE in_history = 1 GROUP BY host_id)
) ANY INNER JOIN (
    SELECT instance_id, any(class) AS class, any(class_key) AS class_key, any(path) AS path,
           any(host_name) AS host_name, any(machine_id) AS machine_id
    FROM instance ANY LEFT JOIN (SELECT host_id, any(host_name) AS host_name, any(machine_id) AS machine_id
                                 FROM host GROUP BY host_id) USING (host_id)
    GROUP BY instance_id
) USING (instance_id);

-- What diff leaves out unless --all is given, as a load read it from
-- drift-ignore.cfg: a whole class where property_key is ''. Each load
-- writes its list with one loaded_at; the newest list is the one rows with
-- the greatest loaded_at make.
CREATE TABLE IF NOT EXISTS drift_ignore (
    class_key String,
    property_key String,
    loaded_at Int64
) ENGINE = ReplacingMergeTree(loaded_at)
ORDER BY (class_key, property_key);
