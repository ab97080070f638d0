-- What changed on a host since yesterday (the last 24 hours)? The host name
-- comes as the one row of the table `params`:
--   echo alpha | clickhouse-client --database zv --external --file=- --name=params \
--       --structure='host String' --query "$(cat changed-since-yesterday.sql)"
-- It reads the rows of that host since then, as the views changes and
-- instance_changes would show them.
SELECT taken_at_utc, what, class, path, property, old_value, new_value
FROM (
    SELECT concat(replaceOne(toString(toDateTime(intDiv(new_taken_at, 1000000), 'UTC')), ' ', 'T'), 'Z') AS taken_at_utc,
           'changed' AS what, class, path, property, old_value, new_value
    FROM (
        SELECT DISTINCT instance_id, property, old_value, new_value, taken_at AS new_taken_at
        FROM value_change
        WHERE host_id IN (SELECT host_id FROM host WHERE host_name = (SELECT host FROM params))
          AND taken_at >= (toInt64(toUInt32(now())) - 86400) * 1000000
          AND snapshot_id IN (SELECT snapshot_id FROM snapshot
                              WHERE host_id IN (SELECT host_id FROM host WHERE host_name = (SELECT host FROM params)))
    ) ANY INNER JOIN (
        SELECT instance_id, any(class) AS class, any(path) AS path
        FROM instance
        WHERE host_id IN (SELECT host_id FROM host WHERE host_name = (SELECT host FROM params))
        GROUP BY instance_id
    ) USING (instance_id)
    UNION ALL
    SELECT concat(replaceOne(toString(toDateTime(intDiv(taken_at, 1000000), 'UTC')), ' ', 'T'), 'Z') AS taken_at_utc,
           if(present = 1, 'appeared', 'removed') AS what, class, path, '' AS property,
           CAST(NULL AS Nullable(String)) AS old_value, CAST(NULL AS Nullable(String)) AS new_value
    FROM (
        SELECT DISTINCT instance_id, present, taken_at
        FROM instance_event
        WHERE host_id IN (SELECT host_id FROM host WHERE host_name = (SELECT host FROM params))
          AND taken_at >= (toInt64(toUInt32(now())) - 86400) * 1000000
          AND snapshot_id IN (SELECT snapshot_id FROM snapshot
                              WHERE host_id IN (SELECT host_id FROM host WHERE host_name = (SELECT host FROM params)))
          AND (host_id, taken_at) NOT IN (
              SELECT host_id, min(taken_at) FROM snapshot
              WHERE in_history = 1
                AND host_id IN (SELECT host_id FROM host WHERE host_name = (SELECT host FROM params))
              GROUP BY host_id)
    ) ANY INNER JOIN (
        SELECT instance_id, any(class) AS class, any(path) AS path
        FROM instance
        WHERE host_id IN (SELECT host_id FROM host WHERE host_name = (SELECT host FROM params))
        GROUP BY instance_id
    ) USING (instance_id)
)
ORDER BY taken_at_utc, what, class, path, property
SETTINGS distributed_product_mode = 'local'
