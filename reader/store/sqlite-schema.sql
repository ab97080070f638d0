-- The snapshots of hosts as rows, with their history. Append-only: rows
-- are added, never updated, so that a reader sees each snapshot whole or
-- not at all and unchanged snapshots cost almost nothing.
-- Times are microseconds since 1970 UTC; *_key columns hold names folded
-- to lower case, compared as the management service compares them.

-- A host is its name and machine id together.
CREATE TABLE IF NOT EXISTS host (
    host_id INTEGER PRIMARY KEY,
    host_name TEXT NOT NULL,
    machine_id TEXT NOT NULL,
    UNIQUE (host_name, machine_id)
);

-- One row per delivery (or document file) loaded.
CREATE TABLE IF NOT EXISTS snapshot (
    snapshot_id INTEGER PRIMARY KEY,
    host_id INTEGER NOT NULL REFERENCES host (host_id),
    run_id TEXT NOT NULL,
    taken_at INTEGER NOT NULL,
    taken_at_utc TEXT NOT NULL,       -- the same as "yyyy-mm-ddThh:mm:ss.ffffffZ"
    queries INTEGER,                  -- NULL where the source does not say
    instances INTEGER,
    properties INTEGER,
    failed_classes TEXT NOT NULL,     -- a JSON array of class names
    source TEXT NOT NULL,             -- the source as given: journal file, folder, "-", "journal" or document file
    in_history INTEGER NOT NULL,      -- 0: older than the host's newest when loaded; no values kept
    taken_local TEXT,                 -- the host's own time then, "yyyy-mm-ddThh:mm:ss+hh:mm"; NULL if loaded before kept
    UNIQUE (host_id, run_id)
);
CREATE INDEX IF NOT EXISTS snapshot_by_host_time ON snapshot (host_id, in_history, taken_at);

-- An instance of a host, whatever snapshots it stands in: identified by its
-- object path without the server, or, keyless, by its class, a hash of its
-- values and its ordinal among equal ones.
CREATE TABLE IF NOT EXISTS instance (
    instance_id INTEGER PRIMARY KEY,
    host_id INTEGER NOT NULL REFERENCES host (host_id),
    class TEXT NOT NULL,
    class_key TEXT NOT NULL,
    path TEXT NOT NULL,               -- '' for a keyless instance
    identity TEXT NOT NULL,
    keyless INTEGER NOT NULL,
    UNIQUE (host_id, identity)
);
CREATE INDEX IF NOT EXISTS instance_by_class ON instance (class_key, host_id);

-- An instance appears (present = 1) or disappears (present = 0).
CREATE TABLE IF NOT EXISTS instance_event (
    instance_id INTEGER NOT NULL REFERENCES instance (instance_id),
    snapshot_id INTEGER NOT NULL REFERENCES snapshot (snapshot_id),
    present INTEGER NOT NULL,
    PRIMARY KEY (instance_id, snapshot_id)
) WITHOUT ROWID;

-- A value as of the snapshot in which it first appeared so. The value has
-- its CIM type: value_int for integers, booleans (0, 1), datetimes and
-- intervals (microseconds); value_real for reals; value_text for strings,
-- references (their path text), arrays (JSON), a uint64 beyond the signed
-- range (its decimal text), and the document's text of a datetime or
-- interval. All three NULL: the property has no value.
CREATE TABLE IF NOT EXISTS value_history (
    instance_id INTEGER NOT NULL REFERENCES instance (instance_id),
    property_key TEXT NOT NULL,
    snapshot_id INTEGER NOT NULL REFERENCES snapshot (snapshot_id),
    property TEXT NOT NULL,
    type TEXT NOT NULL,
    is_array INTEGER NOT NULL,
    value_int INTEGER,
    value_real REAL,
    value_text TEXT,
    version_key TEXT,                 -- sortable form of a version property's value
    PRIMARY KEY (instance_id, property_key, snapshot_id)
) WITHOUT ROWID;

-- A value that changed: the old one, the new one, and where each first stood.
CREATE TABLE IF NOT EXISTS value_change (
    instance_id INTEGER NOT NULL REFERENCES instance (instance_id),
    property_key TEXT NOT NULL,
    snapshot_id INTEGER NOT NULL REFERENCES snapshot (snapshot_id),
    old_snapshot_id INTEGER NOT NULL REFERENCES snapshot (snapshot_id),
    property TEXT NOT NULL,
    old_value,                        -- as value_int, value_real or value_text holds it
    new_value,
    PRIMARY KEY (instance_id, property_key, snapshot_id)
) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS value_change_by_snapshot ON value_change (snapshot_id);

-- Where the last load stopped in each journal file.
CREATE TABLE IF NOT EXISTS journal_cursor (
    file TEXT PRIMARY KEY,
    cursor TEXT NOT NULL              -- the journal's cursor, its sequence id inside
);

-- The records of deliveries that were not complete yet, until they are.
CREATE TABLE IF NOT EXISTS pending_record (
    delivery TEXT NOT NULL,
    digest TEXT NOT NULL,
    entry BLOB NOT NULL,              -- the journal entry's kept fields, as an export stream
    kept_at INTEGER,                  -- when a load first kept it (the loader's clock)
    UNIQUE (delivery, digest)
);

-- The records of each delivery loaded, so that a record sent again (an
-- uploader repeats its last entry) is known for what it is.
CREATE TABLE IF NOT EXISTS loaded_record (
    delivery TEXT NOT NULL,
    digest TEXT NOT NULL,
    PRIMARY KEY (delivery, digest)
) WITHOUT ROWID;

-- A digest of each document file loaded, to tell another document under
-- a loaded one's name from the same one loaded again.
CREATE TABLE IF NOT EXISTS document_digest (
    snapshot_id INTEGER PRIMARY KEY REFERENCES snapshot (snapshot_id),
    digest TEXT NOT NULL
);

-- Each host's newest snapshot.
CREATE VIEW IF NOT EXISTS latest_snapshot AS
SELECT s.*, h.host_name, h.machine_id
FROM snapshot s JOIN host h ON h.host_id = s.host_id
WHERE s.snapshot_id = (SELECT n.snapshot_id FROM snapshot n
                       WHERE n.host_id = s.host_id AND n.in_history = 1
                       ORDER BY n.taken_at DESC, n.snapshot_id DESC LIMIT 1);

-- The instances of each host's newest snapshot with their current values.
CREATE VIEW IF NOT EXISTS latest_value AS
SELECT l.host_name, l.machine_id, l.host_id, l.snapshot_id, l.taken_at,
       i.instance_id, i.class, i.class_key, i.path,
       v.property, v.property_key, v.type, v.is_array,
       coalesce(v.value_int, v.value_real, v.value_text) AS value,
       v.value_int, v.value_real, v.value_text, v.version_key
FROM latest_snapshot l
JOIN instance i ON i.host_id = l.host_id
JOIN value_history v ON v.instance_id = i.instance_id
WHERE (SELECT e.present FROM instance_event e WHERE e.instance_id = i.instance_id
       ORDER BY e.snapshot_id DESC LIMIT 1) = 1
  AND v.snapshot_id = (SELECT max(w.snapshot_id) FROM value_history w
                       WHERE w.instance_id = v.instance_id AND w.property_key = v.property_key);

-- Every change of a value, with the two snapshots and their times.
CREATE VIEW IF NOT EXISTS changes AS
SELECT h.host_name, h.machine_id, h.host_id, i.class, i.class_key, i.path, i.instance_id,
       c.property, c.property_key, c.old_value, c.new_value,
       c.old_snapshot_id, o.taken_at AS old_taken_at,
       c.snapshot_id AS new_snapshot_id, n.taken_at AS new_taken_at
FROM value_change c
JOIN instance i ON i.instance_id = c.instance_id
JOIN host h ON h.host_id = i.host_id
JOIN snapshot n ON n.snapshot_id = c.snapshot_id
JOIN snapshot o ON o.snapshot_id = c.old_snapshot_id;

-- Every appearance and disappearance of an instance after the host's first snapshot.
CREATE VIEW IF NOT EXISTS instance_changes AS
SELECT h.host_name, h.machine_id, h.host_id, i.class, i.class_key, i.path, i.instance_id,
       e.present, e.snapshot_id, s.taken_at
FROM instance_event e
JOIN instance i ON i.instance_id = e.instance_id
JOIN host h ON h.host_id = i.host_id
JOIN snapshot s ON s.snapshot_id = e.snapshot_id
WHERE e.snapshot_id > (SELECT min(f.snapshot_id) FROM snapshot f WHERE f.host_id = i.host_id AND f.in_history = 1);

-- What diff leaves out unless --all is given, as the last load read it
-- from drift-ignore.cfg: a whole class where property_key is ''. The
-- questions of changes leave out the same.
CREATE TABLE IF NOT EXISTS drift_ignore (
    class_key TEXT NOT NULL,
    property_key TEXT NOT NULL,
    PRIMARY KEY (class_key, property_key)
) WITHOUT ROWID;
