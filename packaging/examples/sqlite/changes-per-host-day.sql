-- How many changes each day, over the fleet, each counted on its host's
-- own day: a change a Tokyo host saw at 01:00 its time counts on that
-- day, not on the UTC day before. Values changed, instances appeared and
-- removed; snapshots loaded before the loader kept the host's time count
-- on their UTC day.
--   sqlite3 snapshots.sqlite <changes-per-host-day.sql
SELECT day, sum(changed) AS changed_values, sum(appeared) AS appeared_instances, sum(removed) AS removed_instances
FROM (
    SELECT coalesce(substr(s.taken_local, 1, 10), date(c.new_taken_at / 1000000, 'unixepoch')) AS day,
           count(*) AS changed, 0 AS appeared, 0 AS removed
    FROM changes c JOIN snapshot s ON s.snapshot_id = c.new_snapshot_id
    GROUP BY day
    UNION ALL
    SELECT coalesce(substr(s.taken_local, 1, 10), date(e.taken_at / 1000000, 'unixepoch')) AS day,
           0, sum(e.present = 1), sum(e.present = 0)
    FROM instance_changes e JOIN snapshot s ON s.snapshot_id = e.snapshot_id
    GROUP BY day
)
GROUP BY day
ORDER BY day;
