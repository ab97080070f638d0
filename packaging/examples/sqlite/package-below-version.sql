-- Which hosts run package @package below version @version_key?
-- The key is the version's sort key: ZvTarnwickRead version-key VERSION.
--   sqlite3 -cmd ".parameter set @package zvpkg" \
--           -cmd ".parameter set @version_key '\"$(ZvTarnwickRead version-key 2.10)\"'" \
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
