/*
 * Answers a fixed set of questions about the hosts of a load database, each with one or two
 * SELECTs whose tab-separated answer is walked line by line. The SQL goes out through query, which
 * adds the output format and puts a message in error_ on failure. Columns are read by position, so
 * a SELECT list and the indexes below it have to change together. Results go into the caller's
 * object or, row by row, to the take callback, which is first called once the whole answer has
 * arrived. open must succeed before the other questions are asked, as they share the client it
 * opens.
 */
#include "reader/store/ClickHouseFleet.h"

#include <optional>
#include <unordered_map>

#include "reader/store/FleetValueText.h"
#include "reader/store/TsvAnswer.h"

namespace zv::reader::store {

namespace {

std::string number(std::int64_t n) {
    return std::to_string(n);
}

// The NULL test comes first so that a NULL stays apart from an empty text: nullopt for the one, an
// empty string for the other.
std::optional<std::string> optionalText(const TsvAnswer& a, std::size_t i) {
    if (a.IsNull(i))
        return std::nullopt;
    return std::string(a.Text(i));
}

// A NULL becomes nullopt and not a number, so that a missing value cannot be taken for 0.
std::optional<std::int64_t> optionalInt(const TsvAnswer& a, std::size_t i) {
    if (a.IsNull(i))
        return std::nullopt;
    return a.Int(i);
}

std::optional<double> optionalReal(const TsvAnswer& a, std::size_t i) {
    if (a.IsNull(i))
        return std::nullopt;
    return a.Real(i);
}

} // namespace

// The SQL handed in must end where a FORMAT clause may follow, so without a FORMAT or semicolon of
// its own. A success leaves an older message in error_, so the message means something only after
// a false return.
bool ClickHouseFleet::query(const std::string& sql, std::string& answer, const char* what) {
    std::string why;
    if (client_.Query(sql + " FORMAT TabSeparated", answer, why))
        return true;
    error_ = std::string("cannot read ") + what + ": " + why;
    return false;
}

bool ClickHouseFleet::open(const ClickHouseUrl& url) {
    error_.clear();
    if (!client_.Open(url, {}, error_))
        return false;
    std::string answer;
    // HAVING drops the one count row unless all four names are found: three views give an empty
    // answer, four give a line with 4. An empty answer is therefore a query that succeeded, and
    // the comma expression sets the message and yields false for it.
    return query("SELECT count() FROM system.tables WHERE database = currentDatabase() AND name IN "
                 "('latest_snapshot', 'latest_value', 'changes', 'instance_changes') HAVING count() = 4",
                 answer, "the views") &&
           (!answer.empty() || (error_ = "no snapshots at " + shown() + ": the views of load are missing", false));
}

// The first read makes the entries and the second fills in their system and time zone. When the
// second fails, the vector already holds the hosts without these.
bool ClickHouseFleet::hosts(std::vector<FleetHost>& hosts) {
    hosts.clear();
    std::string answer;
    if (!query("SELECT host_id, host_name, machine_id, taken_at, run_id FROM latest_snapshot", answer, "the hosts"))
        return false;
    // Maps a host id to its index in the vector, which stays right while the vector grows, as a
    // pointer would not.
    std::unordered_map<std::int64_t, std::size_t> at;
    for (TsvAnswer line(answer); line.Next();) {
        FleetHost h;
        h.hostId = line.Int(0);
        h.name = line.Text(1);
        h.machineId = line.Text(2);
        h.takenAt = line.Int(3);
        h.runId = line.Text(4);
        at.emplace(h.hostId, hosts.size());
        hosts.push_back(std::move(h));
    }
    if (!query("SELECT host_id, property_key, value_text, value_int FROM latest_value "
               "WHERE class_key = 'zvx_operatingsystem' AND property_key IN ('caption', 'name', 'currenttimezone')",
               answer, "the hosts' systems"))
        return false;
    // Names wait until all rows are read, because the rows come unordered and a caption may follow
    // the name. With caption A and name B the system is A; without a caption, or with an empty
    // one, it is B.
    std::vector<std::pair<std::size_t, std::string>> names;
    for (TsvAnswer line(answer); line.Next();) {
        const auto found = at.find(line.Int(0));
        // The two reads are separate queries, so a host may turn up in the second that the first
        // did not have.
        if (found == at.end())
            continue;
        FleetHost& h = hosts[found->second];
        const std::string_view key = line.Text(1);
        if (key == "currenttimezone" && !line.IsNull(3))
            h.zoneMinutes = static_cast<int>(line.Int(3));
        else if (key == "caption" && !line.IsNull(2))
            h.os = line.Text(2);
        else if (key == "name" && !line.IsNull(2))
            names.emplace_back(found->second, std::string(line.Text(2)));
    }
    for (const auto& [i, name] : names)
        if (hosts[i].os.empty())
            hosts[i].os = name;
    return true;
}

// The divisor is the number of microseconds in a day, so t = 172800000001 falls in day 2. The last
// two counts are parts of the first one, not additions to it. since must not lie after either
// bound, or rows between them are missing from that bound's count. A day without changes gives no
// row for the host.
bool ClickHouseFleet::changeCounts(std::int64_t since, std::int64_t dayBound, std::int64_t weekBound,
                                   const FleetRows<FleetChangeCount>& take) {
    std::string answer;
    if (!query("SELECT host_id, intDiv(t, 86400000000) AS day, count(), countIf(t >= " + number(dayBound) +
                   "), countIf(t >= " + number(weekBound) + ") FROM ("
                   " SELECT host_id, new_taken_at AS t FROM changes WHERE new_taken_at >= " + number(since) +
                   " UNION ALL SELECT host_id, taken_at AS t FROM instance_changes WHERE taken_at >= " +
                   number(since) + ") GROUP BY host_id, day",
               answer, "the changes"))
        return false;
    for (TsvAnswer line(answer); line.Next();)
        take(FleetChangeCount{line.Int(0), line.Int(1), line.Int(2), line.Int(3), line.Int(4)});
    return true;
}

// Property changes and instance events are brought into one shape: the events get an empty
// property and typed NULLs for the values, so that both halves of the union have the same columns.
// No order is asked for, so a caller that needs one has to sort.
bool ClickHouseFleet::hostChanges(std::int64_t hostId, const FleetRows<FleetChange>& take) {
    std::string answer;
    const std::string id = number(hostId);
    if (!query("SELECT t, kind, class, path, property, old_value, new_value FROM ("
               " SELECT new_taken_at AS t, 2 AS kind, class, path, property, old_value, new_value"
               " FROM changes WHERE host_id = " + id +
                   " UNION ALL SELECT taken_at AS t, if(present = 1, 0, 1) AS kind, class, path, '' AS property,"
                   " CAST(NULL AS Nullable(String)) AS old_value, CAST(NULL AS Nullable(String)) AS new_value"
                   " FROM instance_changes WHERE host_id = " + id + ")",
               answer, "the changes"))
        return false;
    for (TsvAnswer line(answer); line.Next();) {
        FleetChange c;
        c.takenAt = line.Int(0);
        const std::int64_t kind = line.Int(1);
        // The numbers are those the SQL above gives out: 0 and 1 for events, 2 for property
        // changes. Another number added there would come out as Changed.
        c.kind = kind == 0 ? ChangeKind::Added : kind == 1 ? ChangeKind::Removed : ChangeKind::Changed;
        c.className = line.Text(2);
        c.path = line.Text(3);
        c.property = line.Text(4);
        c.oldValue = optionalText(line, 5);
        c.newValue = optionalText(line, 6);
        take(c);
    }
    return true;
}

// The value columns are passed on as optionals beside the type, so that fleetValueText can see
// which of them are NULL.
bool ClickHouseFleet::hostValues(std::int64_t hostId, const FleetRows<FleetValue>& take) {
    std::string answer;
    if (!query("SELECT instance_id, class, path, property, type, value_int, value_real, value_text FROM latest_value "
               "WHERE host_id = " + number(hostId),
               answer, "the values"))
        return false;
    for (TsvAnswer line(answer); line.Next();) {
        FleetValue v;
        v.instanceId = line.Int(0);
        v.className = line.Text(1);
        v.path = line.Text(2);
        v.property = line.Text(3);
        v.value = fleetValueText(line.Text(4), optionalInt(line, 5), optionalReal(line, 6), optionalText(line, 7));
        take(v);
    }
    return true;
}

// The left side has the space values whose snapshot row exists, the right side one name for each
// local file system, the newest by argMax, so a renamed one goes by its latest name. The inner
// join drops instances that are no local file system or have no name. A NULL value is passed on as
// nullopt.
bool ClickHouseFleet::freeSpace(std::int64_t hostId, const FleetRows<FleetSpacePoint>& take) {
    std::string answer;
    const std::string id = number(hostId);
    if (!query("SELECT instance_id, name, taken_at, value_int FROM ("
               " SELECT instance_id, taken_at, value_int FROM value_history"
               " WHERE host_id = " + id + " AND property_key = 'availablespace'"
                   " AND snapshot_id IN (SELECT snapshot_id FROM snapshot WHERE host_id = " + id + ")"
                   ") ANY INNER JOIN ("
                   " SELECT instance_id, argMax(value_text, taken_at) AS name FROM value_history"
                   " WHERE host_id = " + id + " AND property_key = 'name' AND instance_id IN ("
                   "  SELECT instance_id FROM instance WHERE host_id = " + id +
                   " AND class_key = 'zvx_localfilesystem')"
                   " GROUP BY instance_id) USING (instance_id)",
               answer, "the free space"))
        return false;
    for (TsvAnswer line(answer); line.Next();)
        take(FleetSpacePoint{line.Int(0), std::string(line.Text(1)), line.Int(2), optionalInt(line, 3)});
    return true;
}

// Name and version stand in rows of their own and are joined by instance, so a package that lacks
// either row is left out.
bool ClickHouseFleet::packages(const FleetRows<FleetPackage>& take) {
    std::string answer;
    if (!query("SELECT host_id, name, version, version_key FROM ("
               " SELECT instance_id, host_id, value_text AS name FROM latest_value"
               " WHERE class_key = 'zvx_softwareidentity' AND property_key = 'name'"
               ") ANY INNER JOIN ("
               " SELECT instance_id, value_text AS version, version_key FROM latest_value"
               " WHERE class_key = 'zvx_softwareidentity' AND property_key = 'versionstring'"
               ") USING (instance_id)",
               answer, "the packages"))
        return false;
    // The host id is the first column but the last field of the struct.
    for (TsvAnswer line(answer); line.Next();)
        take(FleetPackage{std::string(line.Text(1)), std::string(line.Text(2)), std::string(line.Text(3)),
                          line.Int(0)});
    return true;
}

// A delivery counts as incomplete when none of its pending records is dropped: flags 0, 0 count,
// flags 0, 0, 1 do not, as their maximum is 1.
bool ClickHouseFleet::deliveries(FleetDeliveries& deliveries) {
    std::string answer;
    if (!query("SELECT (SELECT count() FROM (SELECT delivery FROM pending_record GROUP BY delivery"
               " HAVING max(dropped) = 0)), (SELECT count() FROM snapshot WHERE in_history = 0)",
               answer, "the deliveries"))
        return false;
    TsvAnswer line(answer);
    if (line.Next()) {
        deliveries.incomplete = line.Int(0);
        deliveries.setAside = line.Int(1);
    }
    return true;
}

} // namespace zv::reader::store
