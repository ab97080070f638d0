-- What changed on a host since yesterday (the last 24 hours)? The host name
-- comes as the one row of the table `params`:
--   echo alpha | clickhouse-client --database zv --external --file=- --name=params \
--       --structure='host String' --query "$(cat changed-since-yesterday.sql)"
SELECT taken_at_utc, what, class, path, property, old_value, new_value
FROM (
    SELECT concat(replaceOne(toString(toDateTime(intDiv(new_taken_at, 1000000), 'UTC')), ' ', 'T'), 'Z') AS taken_at_utc,
           'changed' AS what, class, path, property, old_value, new_value
    FROM changes
    WHERE host_name = (SELECT host FROM params)
      AND new_taken_at >= (toInt64(toUInt32(now())) - 86400) * 1000000
    UNION ALL
    SELECT concat(replaceOne(toString(toDateTime(intDiv(taken_at, 1000000), 'UTC')), ' ', 'T'), 'Z') AS taken_at_utc,
           if(present = 1, 'appeared', 'removed') AS what, class, path, '' AS property,
           CAST(NULL AS Nullable(String)) AS old_value, CAST(NULL AS Nullable(String)) AS new_value
    FROM instance_changes
    WHERE host_name = (SELECT host FROM params)
      AND taken_at >= (toInt64(toUInt32(now())) - 86400) * 1000000
)
ORDER BY taken_at_utc, what, class, path, property
