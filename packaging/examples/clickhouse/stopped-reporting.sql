-- Which hosts stopped reporting: their newest snapshot more than a number
-- of days before the fleet's newest? The days come as the one row of the
-- table `params`:
--   echo 2 | clickhouse-client --database zv --external --file=- --name=params \
--       --structure='days Int64' --query "$(cat stopped-reporting.sql)"
-- It reads the snapshot rows alone, one per host and day.
SELECT host_name, machine_id, taken_at_utc
FROM latest_snapshot
WHERE taken_at < (SELECT max(taken_at) FROM snapshot WHERE in_history = 1) - (SELECT days FROM params) * 86400000000
ORDER BY host_name, machine_id
