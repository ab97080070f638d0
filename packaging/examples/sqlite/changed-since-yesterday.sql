-- What changed on host @host since @since (seconds since 1970, UTC), but
-- what diff leaves out unless --all is given: the table drift_ignore,
-- which each load writes from the drift-ignore.cfg it reads.
--   sqlite3 -cmd ".parameter set @host web01" -cmd ".parameter set @since $(date -d yesterday +%s)" \
--           snapshots.sqlite <changed-since-yesterday.sql
SELECT strftime('%Y-%m-%dT%H:%M:%SZ', new_taken_at / 1000000, 'unixepoch') AS taken_at,
       'changed' AS what, class, path, property, old_value, new_value
FROM changes c
WHERE host_name = @host AND new_taken_at >= @since * 1000000
  AND NOT EXISTS (SELECT 1 FROM drift_ignore g
                  WHERE g.class_key = c.class_key AND g.property_key IN ('', c.property_key))
UNION ALL
SELECT strftime('%Y-%m-%dT%H:%M:%SZ', taken_at / 1000000, 'unixepoch'),
       CASE present WHEN 1 THEN 'appeared' ELSE 'removed' END, class, path, NULL, NULL, NULL
FROM instance_changes e
WHERE host_name = @host AND taken_at >= @since * 1000000
  AND NOT EXISTS (SELECT 1 FROM drift_ignore g WHERE g.class_key = e.class_key AND g.property_key = '')
ORDER BY taken_at, what, class, path, property;
