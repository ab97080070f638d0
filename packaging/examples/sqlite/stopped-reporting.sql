-- Which hosts stopped reporting: their newest snapshot more than @days days
-- before the fleet's newest?
--   sqlite3 -cmd ".parameter set @days 2" snapshots.sqlite <stopped-reporting.sql
SELECT host_name, machine_id, taken_at_utc
FROM latest_snapshot
WHERE taken_at < (SELECT max(taken_at) FROM snapshot WHERE in_history = 1) - @days * 86400000000
ORDER BY host_name, machine_id;
