-- Which hosts run package @package below a version? @version_key is the
-- version's sort key, as ZvTarnwickRead version-key VERSION prints it, in
-- single quotes. Write the version as dpkg shows it, with its epoch where
-- it has one: zlib1g's is 1:1.2.13.dfsg-1 on Debian 12, and a version with
-- an epoch sorts above every version without one.
--   sqlite3 -cmd ".parameter set @package zlib1g" \
--           -cmd ".parameter set @version_key '$(ZvTarnwickRead version-key 1:1.2.13.dfsg-1)'" \
--           snapshots.sqlite <package-below-version.sql
--   sqlite3 -cmd ".parameter set @package bash" \
--           -cmd ".parameter set @version_key '$(ZvTarnwickRead version-key 5.2.15-2+b2)'" \
--           snapshots.sqlite <package-below-version.sql
SELECT n.host_name, n.machine_id, v.value_text AS version
FROM latest_value n
JOIN value_history v ON v.instance_id = n.instance_id
WHERE n.class_key = 'zvx_softwareidentity' AND n.property_key = 'name' AND n.value = @package
  AND v.property_key = 'versionstring'
  AND v.snapshot_id = (SELECT max(w.snapshot_id) FROM value_history w
                       WHERE w.instance_id = v.instance_id AND w.property_key = 'versionstring')
  AND v.version_key < @version_key
ORDER BY n.host_name, n.machine_id;
