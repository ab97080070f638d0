-- How many changes each day, over the fleet, each counted on its host's
-- own day: a change a Tokyo host saw at 01:00 its time counts on that
-- day, not on the UTC day before. Values changed, instances appeared and
-- removed, as the views changes and instance_changes count them;
-- snapshots loaded before the loader kept the host's time count on their
-- UTC day.
--   clickhouse-client --database zv --query "$(cat changes-per-host-day.sql)"
-- It reads the change rows alone with their snapshot's time, counting as
-- it goes: the rows of one delivery that two loaders wrote at the same
-- moment count twice until the engine has folded them (OPTIMIZE TABLE
-- ... FINAL folds them at once).
SELECT day, sum(changed) AS changed_values, sum(appeared) AS appeared_instances, sum(removed) AS removed_instances
FROM (
    SELECT if(taken_local = '', toString(toDate(toDateTime(intDiv(taken_at, 1000000), 'UTC'))),
              substring(taken_local, 1, 10)) AS day,
           count() AS changed, toUInt64(0) AS appeared, toUInt64(0) AS removed
    FROM (SELECT snapshot_id, taken_at FROM value_change)
    ANY INNER JOIN (SELECT snapshot_id, taken_local FROM snapshot) USING (snapshot_id)
    GROUP BY day
    UNION ALL
    SELECT if(taken_local = '', toString(toDate(toDateTime(intDiv(taken_at, 1000000), 'UTC'))),
              substring(taken_local, 1, 10)) AS day,
           toUInt64(0) AS changed, countIf(present = 1) AS appeared, countIf(present = 0) AS removed
    FROM (SELECT snapshot_id, taken_at, present FROM instance_event
          WHERE (host_id, taken_at) NOT IN (SELECT host_id, min(taken_at) FROM snapshot WHERE in_history = 1
                                            GROUP BY host_id))
    ANY INNER JOIN (SELECT snapshot_id, taken_local FROM snapshot) USING (snapshot_id)
    GROUP BY day
)
GROUP BY day
ORDER BY day
SETTINGS distributed_product_mode = 'local'
