-- Which hosts have less than 10 GB free on /var?
SELECT n.host_name, n.machine_id, a.value AS available_bytes
FROM latest_value n
JOIN latest_value a ON a.instance_id = n.instance_id
WHERE n.class_key = 'zvx_localfilesystem' AND n.property_key = 'name' AND n.value = '/var'
  AND a.property_key = 'availablespace' AND a.value < 10000000000
ORDER BY n.host_name, n.machine_id;
