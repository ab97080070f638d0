-- Which hosts have less than 10 GB free on /var?
--   clickhouse-client --database zv --query "$(cat low-space-on-var.sql)"
SELECT host_name, machine_id, available_bytes
FROM (
    SELECT instance_id, host_name, machine_id
    FROM latest_value
    WHERE class_key = 'zvx_localfilesystem' AND property_key = 'name' AND value = '/var'
) ANY INNER JOIN (
    SELECT instance_id, value_int AS available_bytes
    FROM latest_value
    WHERE class_key = 'zvx_localfilesystem' AND property_key = 'availablespace'
      AND value_int < 10000000000
) USING (instance_id)
ORDER BY host_name, machine_id
