-- What changed on host @host since yesterday (the last 24 hours)?
--   sqlite3 -cmd ".parameter set @host alpha" snapshots.sqlite <changed-since-yesterday.sql
SELECT strftime('%Y-%m-%dT%H:%M:%SZ', new_taken_at / 1000000, 'unixepoch') AS taken_at,
       'changed' AS what, class, path, property, old_value, new_value
FROM changes
WHERE host_name = @host AND new_taken_at >= CAST(strftime('%s', 'now', '-1 day') AS INTEGER) * 1000000
UNION ALL
SELECT strftime('%Y-%m-%dT%H:%M:%SZ', taken_at / 1000000, 'unixepoch'),
       CASE present WHEN 1 THEN 'appeared' ELSE 'removed' END, class, path, NULL, NULL, NULL
FROM instance_changes
WHERE host_name = @host AND taken_at >= CAST(strftime('%s', 'now', '-1 day') AS INTEGER) * 1000000
ORDER BY taken_at, what, class, path, property;
