-- How many changes each day (UTC), over the fleet: values changed,
-- instances appeared and removed, as the views changes and
-- instance_changes count them.
--   clickhouse-client --database zv --query "$(cat changes-per-day.sql)"
-- It reads the times and ids of the change rows alone, counting as it
-- goes: the rows of one delivery that two loaders wrote at the same moment
-- count twice until the engine has folded them (OPTIMIZE TABLE ... FINAL
-- folds them at once).
SELECT day, sum(changed) AS changed_values, sum(appeared) AS appeared_instances, sum(removed) AS removed_instances
FROM (
    SELECT toDate(toDateTime(intDiv(taken_at, 1000000), 'UTC')) AS day, count() AS changed,
           toUInt64(0) AS appeared, toUInt64(0) AS removed
    FROM value_change
    WHERE snapshot_id IN (SELECT snapshot_id FROM snapshot)
    GROUP BY day
    UNION ALL
    SELECT toDate(toDateTime(intDiv(taken_at, 1000000), 'UTC')) AS day, toUInt64(0) AS changed,
           countIf(present = 1) AS appeared, countIf(present = 0) AS removed
    FROM instance_event
    WHERE snapshot_id IN (SELECT snapshot_id FROM snapshot)
      AND (host_id, taken_at) NOT IN (SELECT host_id, min(taken_at) FROM snapshot WHERE in_history = 1
                                      GROUP BY host_id)
    GROUP BY day
)
GROUP BY day
ORDER BY day
SETTINGS distributed_product_mode = 'local'
