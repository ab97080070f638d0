-- Which hosts have less than @bytes bytes free on the file system mounted
-- at @mount? Where /var is no file system of its own, ask for / instead.
--   sqlite3 -cmd ".parameter set @mount /var" -cmd ".parameter set @bytes 10000000000" \
--           snapshots.sqlite <low-space-on-var.sql
SELECT n.host_name, n.machine_id, a.value AS available_bytes
FROM latest_value n
JOIN latest_value a ON a.instance_id = n.instance_id
WHERE n.class_key = 'zvx_localfilesystem' AND n.property_key = 'name' AND n.value = @mount
  AND a.property_key = 'availablespace' AND a.value < @bytes
ORDER BY n.host_name, n.machine_id;
