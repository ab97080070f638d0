#pragma once
// The fleet's questions (reader/store/FleetReading.h) of a ClickHouse
// database that load wrote, over its HTTP interface, in the dialect of the
// schema's views (ClickHouse 18.16 and current releases). Only ids and
// times, which the reader makes itself, stand in the SQL text.

#include <string>
#include <vector>

#include "reader/store/ClickHouseClient.h"
#include "reader/store/FleetReading.h"

namespace zv::reader::store {

class ClickHouseFleet {
public:
    // Fails when the server cannot be reached or has no views of load's.
    bool open(const ClickHouseUrl& url);

    bool hosts(std::vector<FleetHost>& hosts);
    bool changeCounts(std::int64_t since, std::int64_t dayBound, std::int64_t weekBound,
                      const FleetRows<FleetChangeCount>& take);
    bool hostChanges(std::int64_t hostId, const FleetRows<FleetChange>& take);
    bool hostValues(std::int64_t hostId, const FleetRows<FleetValue>& take);
    bool freeSpace(std::int64_t hostId, const FleetRows<FleetSpacePoint>& take);
    bool packages(const FleetRows<FleetPackage>& take);
    bool deliveries(FleetDeliveries& deliveries);
    const std::string& error() const { return error_; }
    // The database as messages name it, without credentials.
    std::string shown() const { return client_.Url().shown(); }

private:
    bool query(const std::string& sql, std::string& answer, const char* what);

    ClickHouseClient client_;
    std::string error_;
};

static_assert(FleetReading<ClickHouseFleet>);

} // namespace zv::reader::store
