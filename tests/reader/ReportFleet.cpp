/*
 * Builds test data for a fleet: four planned hosts, each with three snapshots a day apart counted
 * back from `now`, merged into one list ordered by time.
 */
#include "reader/ReportFleet.h"

#include <algorithm>
#include <chrono>

namespace zv::test {

std::uint64_t nowMicroseconds() {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
}

ReportFleet reportFleet(std::uint64_t now) {
    constexpr std::uint64_t kHour = 3600000000ull;
    constexpr std::uint64_t kDay = 24 * kHour;
    constexpr std::uint64_t kGb = 1000000000ull;
    ReportFleet f;
    f.fresh = {"db-b", "web-a", kHostileText};
    f.stale = {"old-c"};
    f.package = "zvlib";
    struct Plan {
        std::string host;
        char id;
        std::uint64_t last; // the newest snapshot, before now
        int zone;
    };
    const Plan plans[] = {{"web-a", 'a', 2 * kHour, 60},
                          {"db-b", 'b', 3 * kHour, -300},
                          {kHostileText, 'e', 4 * kHour, 0},
                          {"old-c", 'c', 5 * kDay + 2 * kHour, 330}};
    // `day` runs 2, 1, 0, so day 0 is the newest snapshot of each host.
    for (const Plan& p : plans)
        for (std::uint64_t day = 3; day-- > 0;) {
            FleetSnapshot s;
            s.host = p.host;
            // 31 equal letters and a 1 make 32 hexadecimal digits, different for each host.
            s.machineId = std::string(31, p.id) + "1";
            // The subtraction is unsigned: `now` must be at least 7 days and 2 hours, the age of
            // old-c's oldest snapshot, or the time wraps around.
            s.takenAt = now - p.last - day * kDay;
            s.zoneMinutes = p.zone;
            // web-a upgrades zvlib on its last day; db-b's /var fills; the
            // hostile host's package says what would be markup.
            s.packages = {{"zvlib", p.host == "web-a" && day == 0 ? "2.10-1" : "2.9-1"}, {"zvtool", "0.1"}};
            if (p.host == kHostileText)
                s.packages.push_back({kHostileText, "1.0\"'<b>", kHostileText + "\n line, \"two\""});
            // The first two snapshots of old-c hold zvold and its last does not, which makes a
            // removal.
            if (p.host == "old-c" && day > 0)
                s.packages.push_back({"zvold", "0.9"});
            // On db-b the free space of / goes 40, 30, 20 GB as `day` goes 2, 1, 0; on the other
            // hosts it stays at 40.
            s.fileSystems = {{"/", 50 * kGb, (40 - (p.host == "db-b" ? 10 * (2 - day) : 0)) * kGb},
                             {"/var", 20 * kGb, (15 - day) * kGb}};
            f.snapshots.push_back(std::move(s));
        }
    // Oldest first, as a collector would bring them.
    std::sort(f.snapshots.begin(), f.snapshots.end(),
              [](const FleetSnapshot& a, const FleetSnapshot& b) { return a.takenAt < b.takenAt; });
    return f;
}

} // namespace zv::test
