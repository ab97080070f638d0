-- How many changes each day (UTC), over the fleet: values changed,
-- instances appeared and removed.
--   sqlite3 snapshots.sqlite <changes-per-day.sql
SELECT day, sum(changed) AS changed_values, sum(appeared) AS appeared_instances, sum(removed) AS removed_instances
FROM (
    SELECT date(new_taken_at / 1000000, 'unixepoch') AS day, count(*) AS changed, 0 AS appeared, 0 AS removed
    FROM changes GROUP BY day
    UNION ALL
    SELECT date(taken_at / 1000000, 'unixepoch') AS day, 0, sum(present = 1), sum(present = 0)
    FROM instance_changes GROUP BY day
)
GROUP BY day
ORDER BY day;
