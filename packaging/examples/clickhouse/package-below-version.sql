-- Which hosts run a package below a version? The package and the version's
-- sort key (ZvTarnwickRead version-key VERSION) come as the one row of the
-- table `params`, sent with the query, never pasted into it. Write the
-- version as dpkg shows it, with its epoch where it has one: zlib1g's is
-- 1:1.2.13.dfsg-1 on Debian 12, and a version with an epoch sorts above
-- every version without one.
--   printf '%s\t%s\n' zlib1g "$(ZvTarnwickRead version-key 1:1.2.13.dfsg-1)" |
--   clickhouse-client --database zv --external --file=- --name=params \
--       --structure='package String, version_key String' \
--       --query "$(cat package-below-version.sql)"
--   printf '%s\t%s\n' bash "$(ZvTarnwickRead version-key 5.2.15-2+b2)" |
--   clickhouse-client --database zv --external --file=- --name=params \
--       --structure='package String, version_key String' \
--       --query "$(cat package-below-version.sql)"
-- It reads the current values of the instances that ever had the package's
-- name, and nothing of the rest of the history; distributed_product_mode
-- keeps each shard's part of the question on the shard.
SELECT host_name, machine_id, version
FROM (
    SELECT host_id, argMax(ifNull(value_text, ''), newest) AS version,
           argMax(ifNull(version_key, ''), newest) AS key_now
    FROM current_value
    WHERE class_key = 'zvx_softwareidentity' AND property_key = 'versionstring'
      AND snapshot_id IN (SELECT snapshot_id FROM snapshot WHERE in_history = 1)
      AND (host_id, instance_id) IN (
          SELECT host_id, instance_id
          FROM current_value
          WHERE class_key = 'zvx_softwareidentity' AND property_key = 'name'
            AND snapshot_id IN (SELECT snapshot_id FROM snapshot WHERE in_history = 1)
            AND (host_id, instance_id) IN (
                SELECT host_id, instance_id FROM current_value
                WHERE class_key = 'zvx_softwareidentity' AND property_key = 'name'
                  AND value_text = (SELECT package FROM params))
          GROUP BY host_id, instance_id
          HAVING argMax(ifNull(value_text, ''), newest) = (SELECT package FROM params))
      AND (host_id, instance_id) IN (
          SELECT host_id, instance_id
          FROM current_instance
          WHERE class_key = 'zvx_softwareidentity'
            AND snapshot_id IN (SELECT snapshot_id FROM snapshot WHERE in_history = 1)
          GROUP BY host_id, instance_id
          HAVING argMax(present, newest) = 1)
    GROUP BY host_id, instance_id
    HAVING key_now != '' AND key_now < (SELECT version_key FROM params)
) ANY INNER JOIN (
    SELECT host_id, any(host_name) AS host_name, any(machine_id) AS machine_id FROM host GROUP BY host_id
) USING (host_id)
ORDER BY host_name, machine_id
SETTINGS distributed_product_mode = 'local'
