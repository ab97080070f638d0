-- Which hosts run a package below a version? The package and the version's
-- sort key (ZvTarnwickRead version-key VERSION) come as the one row of the
-- table `params`, sent with the query, never pasted into it:
--   printf '%s\t%s\n' zvpkg "$(ZvTarnwickRead version-key 2.10)" |
--   clickhouse-client --database zv --external --file=- --name=params \
--       --structure='package String, version_key String' \
--       --query "$(cat package-below-version.sql)"
SELECT host_name, machine_id, version
FROM (
    SELECT instance_id, host_name, machine_id
    FROM latest_value
    WHERE class_key = 'zvx_softwareidentity' AND property_key = 'name'
      AND value = (SELECT package FROM params)
) ANY INNER JOIN (
    SELECT instance_id, value_text AS version
    FROM latest_value
    WHERE class_key = 'zvx_softwareidentity' AND property_key = 'versionstring'
      AND version_key < (SELECT version_key FROM params)
) USING (instance_id)
ORDER BY host_name, machine_id
