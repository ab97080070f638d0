-- Which hosts have less than a number of bytes free on the file system
-- mounted at a folder? Where /var is no file system of its own, ask for /
-- instead. The mount point and the bytes come as the one row of the table
-- `params`:
--   printf '%s\t%s\n' /var 10000000000 |
--   clickhouse-client --database zv --external --file=- --name=params \
--       --structure='mount String, bytes Int64' --query "$(cat low-space-on-var.sql)"
-- It reads the current values of file systems only.
SELECT host_name, machine_id, available_bytes
FROM (
    SELECT host_id, argMax(ifNull(value_int, toInt64(9223372036854775807)), newest) AS available_bytes
    FROM current_value
    WHERE class_key = 'zvx_localfilesystem' AND property_key = 'availablespace'
      AND snapshot_id IN (SELECT snapshot_id FROM snapshot WHERE in_history = 1)
      AND (host_id, instance_id) IN (
          SELECT host_id, instance_id
          FROM current_value
          WHERE class_key = 'zvx_localfilesystem' AND property_key = 'name'
            AND snapshot_id IN (SELECT snapshot_id FROM snapshot WHERE in_history = 1)
          GROUP BY host_id, instance_id
          HAVING argMax(ifNull(value_text, ''), newest) = (SELECT mount FROM params))
      AND (host_id, instance_id) IN (
          SELECT host_id, instance_id
          FROM current_instance
          WHERE class_key = 'zvx_localfilesystem'
            AND snapshot_id IN (SELECT snapshot_id FROM snapshot WHERE in_history = 1)
          GROUP BY host_id, instance_id
          HAVING argMax(present, newest) = 1)
    GROUP BY host_id, instance_id
    HAVING available_bytes < (SELECT bytes FROM params)
) ANY INNER JOIN (
    SELECT host_id, any(host_name) AS host_name, any(machine_id) AS machine_id FROM host GROUP BY host_id
) USING (host_id)
ORDER BY host_name, machine_id
SETTINGS distributed_product_mode = 'local'
