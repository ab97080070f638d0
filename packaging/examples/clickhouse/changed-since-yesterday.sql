-- What changed on a host since a time (seconds since 1970), but what diff
-- leaves out unless --all is given: the newest list of the table
-- drift_ignore, which each load writes from the drift-ignore.cfg it reads.
-- The host and the time come as the one row of the table `params`, sent
-- with the query, never pasted into it:
--   printf '%s\t%s\n' web01 "$(date -d yesterday +%s)" |
--   clickhouse-client --database zv --external --file=- --name=params \
--       --structure='host String, since Int64' --query "$(cat changed-since-yesterday.sql)"
-- It reads the rows of that host since then, as the views changes and
-- instance_changes would show them.
SELECT taken_at_utc, what, class, path, property, old_value, new_value
FROM (
    SELECT concat(replaceOne(toString(toDateTime(intDiv(new_taken_at, 1000000), 'UTC')), ' ', 'T'), 'Z') AS taken_at_utc,
           'changed' AS what, class, class_key, path, property, property_key, old_value, new_value
    FROM (
        SELECT DISTINCT instance_id, property, property_key, old_value, new_value, taken_at AS new_taken_at
        FROM value_change
        WHERE host_id IN (SELECT host_id FROM host WHERE host_name = (SELECT host FROM params))
          AND taken_at >= (SELECT since FROM params) * 1000000
          AND snapshot_id IN (SELECT snapshot_id FROM snapshot
                              WHERE host_id IN (SELECT host_id FROM host WHERE host_name = (SELECT host FROM params)))
    ) ANY INNER JOIN (
        SELECT instance_id, any(class) AS class, any(class_key) AS class_key, any(path) AS path
        FROM instance
        WHERE host_id IN (SELECT host_id FROM host WHERE host_name = (SELECT host FROM params))
        GROUP BY instance_id
    ) USING (instance_id)
    UNION ALL
    SELECT concat(replaceOne(toString(toDateTime(intDiv(taken_at, 1000000), 'UTC')), ' ', 'T'), 'Z') AS taken_at_utc,
           if(present = 1, 'appeared', 'removed') AS what, class, class_key, path, '' AS property, '' AS property_key,
           CAST(NULL AS Nullable(String)) AS old_value, CAST(NULL AS Nullable(String)) AS new_value
    FROM (
        SELECT DISTINCT instance_id, present, taken_at
        FROM instance_event
        WHERE host_id IN (SELECT host_id FROM host WHERE host_name = (SELECT host FROM params))
          AND taken_at >= (SELECT since FROM params) * 1000000
          AND snapshot_id IN (SELECT snapshot_id FROM snapshot
                              WHERE host_id IN (SELECT host_id FROM host WHERE host_name = (SELECT host FROM params)))
          AND (host_id, taken_at) NOT IN (
              SELECT host_id, min(taken_at) FROM snapshot
              WHERE in_history = 1
                AND host_id IN (SELECT host_id FROM host WHERE host_name = (SELECT host FROM params))
              GROUP BY host_id)
    ) ANY INNER JOIN (
        SELECT instance_id, any(class) AS class, any(class_key) AS class_key, any(path) AS path
        FROM instance
        WHERE host_id IN (SELECT host_id FROM host WHERE host_name = (SELECT host FROM params))
        GROUP BY instance_id
    ) USING (instance_id)
)
WHERE class_key NOT IN (SELECT class_key FROM drift_ignore
                        WHERE property_key = '' AND loaded_at = (SELECT max(loaded_at) FROM drift_ignore))
  AND (class_key, property_key) NOT IN (SELECT class_key, property_key FROM drift_ignore
                                        WHERE loaded_at = (SELECT max(loaded_at) FROM drift_ignore))
ORDER BY taken_at_utc, what, class, path, property
SETTINGS distributed_product_mode = 'local'
