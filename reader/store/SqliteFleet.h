#pragma once
// The fleet's questions (reader/store/FleetReading.h) of an SQLite database
// that load wrote, opened read-only: a load may go on meanwhile, and each
// question sees the snapshots committed when it began.

#include <string>
#include <vector>

#include "reader/store/FleetReading.h"

struct sqlite3;

namespace zv::reader::store {

class SqliteFleet {
public:
    SqliteFleet() = default;
    ~SqliteFleet();
    SqliteFleet(const SqliteFleet&) = delete;
    SqliteFleet& operator=(const SqliteFleet&) = delete;

    // Fails on a file that is no database of load's.
    bool open(const std::string& path);

    bool hosts(std::vector<FleetHost>& hosts);
    bool changeCounts(std::int64_t since, std::int64_t dayBound, std::int64_t weekBound,
                      const FleetRows<FleetChangeCount>& take);
    bool hostChanges(std::int64_t hostId, const FleetRows<FleetChange>& take);
    bool hostValues(std::int64_t hostId, const FleetRows<FleetValue>& take);
    bool freeSpace(std::int64_t hostId, const FleetRows<FleetSpacePoint>& take);
    bool packages(const FleetRows<FleetPackage>& take);
    bool deliveries(FleetDeliveries& deliveries);
    const std::string& error() const { return error_; }
    // The database as messages name it.
    const std::string& shown() const { return path_; }

private:
    bool fail(const std::string& what);

    sqlite3* db_ = nullptr;
    std::string path_;
    std::string error_;
};

static_assert(FleetReading<SqliteFleet>);

} // namespace zv::reader::store
