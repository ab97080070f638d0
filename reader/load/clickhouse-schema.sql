-- The snapshots as rows in ClickHouse. Every row of a delivery carries the
-- load_id of the load that wrote it, and the views show a row only when a
-- snapshot row of the same load exists: the snapshot row is written last,
-- so a killed or failed load leaves nothing visible. Nothing is updated in
-- place. Times are microseconds since 1970 UTC in Int64 columns.

CREATE TABLE IF NOT EXISTS snapshots (
    host String,
    machine_id String,
    run_id String,
    taken_at Int64,
    queries UInt32,
    instances UInt64,
    properties UInt64,
    failed_classes String,
    source String,
    load_id String,
    loaded_at Int64
) ENGINE = MergeTree()
PARTITION BY toYYYYMM(toDateTime(intDiv(taken_at, 1000000)))
ORDER BY (host, machine_id, taken_at, run_id);

CREATE TABLE IF NOT EXISTS property_values (
    host String,
    machine_id String,
    run_id String,
    taken_at Int64,
    class String,
    class_key String,
    path String,
    property String,
    property_key String,
    type String,
    value Nullable(String),
    integer_value Nullable(Int64),
    unsigned_value Nullable(UInt64),
    real_value Nullable(Float64),
    time_value Nullable(Int64),
    version_key Nullable(String),
    load_id String
) ENGINE = MergeTree()
PARTITION BY toYYYYMM(toDateTime(intDiv(taken_at, 1000000)))
ORDER BY (host, machine_id, class_key, path, property_key, taken_at);

CREATE TABLE IF NOT EXISTS value_changes (
    host String,
    machine_id String,
    class String,
    class_key String,
    path String,
    property String,
    property_key String,
    type String,
    old_value Nullable(String),
    new_value Nullable(String),
    old_run_id String,
    old_taken_at Int64,
    run_id String,
    taken_at Int64,
    load_id String
) ENGINE = MergeTree()
PARTITION BY toYYYYMM(toDateTime(intDiv(taken_at, 1000000)))
ORDER BY (host, machine_id, taken_at, class_key, path, property_key);

CREATE TABLE IF NOT EXISTS instance_removals (
    host String,
    machine_id String,
    run_id String,
    taken_at Int64,
    class String,
    class_key String,
    path String,
    load_id String
) ENGINE = MergeTree()
PARTITION BY toYYYYMM(toDateTime(intDiv(taken_at, 1000000)))
ORDER BY (host, machine_id, class_key, path, taken_at);

-- Aliases never reuse a column's name: ClickHouse would read the column
-- inside the aggregate as the alias.
CREATE VIEW IF NOT EXISTS latest_snapshots AS
SELECT host, machine_id, newest_run_id AS run_id, newest_taken_at AS taken_at
FROM (
    SELECT host, machine_id, argMax(run_id, taken_at) AS newest_run_id, max(taken_at) AS newest_taken_at
    FROM snapshots
    GROUP BY host, machine_id
);

-- An instance counts as present when its newest value row is newer than
-- its newest removal: an instance that comes back has all its values
-- written anew.
CREATE VIEW IF NOT EXISTS latest_values AS
SELECT host, machine_id, class, path, property, type, value, integer_value, unsigned_value, real_value,
       time_value, version_key, class_key, property_key, value_taken_at, value_run_id
FROM (
    SELECT host, machine_id, class_key, path, property_key,
           argMax(class, taken_at) AS class, argMax(property, taken_at) AS property, argMax(type, taken_at) AS type,
           argMax(value, taken_at) AS value, argMax(integer_value, taken_at) AS integer_value,
           argMax(unsigned_value, taken_at) AS unsigned_value, argMax(real_value, taken_at) AS real_value,
           argMax(time_value, taken_at) AS time_value, argMax(version_key, taken_at) AS version_key,
           max(taken_at) AS value_taken_at, argMax(run_id, taken_at) AS value_run_id
    FROM property_values
    WHERE (host, machine_id, run_id, load_id) IN (SELECT host, machine_id, run_id, load_id FROM snapshots)
    GROUP BY host, machine_id, class_key, path, property_key
) ANY LEFT JOIN (
    SELECT host, machine_id, class_key, path, max(taken_at) AS removed_at
    FROM instance_removals
    WHERE (host, machine_id, run_id, load_id) IN (SELECT host, machine_id, run_id, load_id FROM snapshots)
    GROUP BY host, machine_id, class_key, path
) USING (host, machine_id, class_key, path)
WHERE value_taken_at > removed_at;

CREATE VIEW IF NOT EXISTS changes AS
SELECT host, machine_id, class, path, property, type, old_value, new_value,
       old_run_id, old_taken_at, run_id, taken_at, class_key, property_key
FROM value_changes
WHERE (host, machine_id, run_id, load_id) IN (SELECT host, machine_id, run_id, load_id FROM snapshots);
