#pragma once
// The database that report and metrics read: --sqlite FILE or
// --clickhouse URL, opened for reading and handed to the command.

#include <string>

#include "reader/commands/ReadOptions.h"
#include "reader/common/ExitCodes.h"
#include "reader/common/Say.h"
#include "reader/store/ClickHouseFleet.h"
#include "reader/store/ClickHouseUrl.h"
#include "reader/store/SqliteFleet.h"

namespace zv::reader {

// Calls run(fleet, shown) with the opened database and its name as
// messages show it (never a password); the exit code.
template <class Run>
int withFleet(const ReadOptions& o, Run&& run) {
    if (!o.clickhouse.empty()) {
        store::ClickHouseUrl url;
        if (const std::string problem = store::parseClickHouseUrl(o.clickhouse, url); !problem.empty()) {
            say("--clickhouse: " + problem);
            return kReadUsage;
        }
        store::ClickHouseFleet fleet;
        if (!fleet.open(url)) {
            say(fleet.error());
            return kReadSourceFailed;
        }
        return run(fleet, url.shown());
    }
    store::SqliteFleet fleet;
    if (!fleet.open(o.sqlite)) {
        say(fleet.error());
        return kReadSourceFailed;
    }
    return run(fleet, o.sqlite);
}

} // namespace zv::reader
