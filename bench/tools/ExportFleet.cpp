// Writes an export stream of a made-up fleet to standard output: HOSTS
// hosts, DAYS daily snapshots each up to now, PACKAGES packages each (one
// in ten upgraded on a host each day), three file systems filling up; for
// the report's benchmark; with DAY, that day's snapshots alone (0 the
// oldest), for loads day by day.
// Usage: ExportFleet HOSTS DAYS [PACKAGES [DAY]]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "reader/SyntheticFleet.h"

int main(int argc, char** argv) {
    if (argc < 3 || argc > 5) {
        std::fprintf(stderr, "usage: ExportFleet HOSTS DAYS [PACKAGES [DAY]]\n");
        return 2;
    }
    const std::size_t hosts = std::strtoul(argv[1], nullptr, 10);
    const std::size_t days = std::strtoul(argv[2], nullptr, 10);
    const std::size_t packages = argc >= 4 ? std::strtoul(argv[3], nullptr, 10) : 40;
    const long only = argc == 5 ? std::strtol(argv[4], nullptr, 10) : -1;
    const auto now = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
    constexpr std::uint64_t kDay = 86400000000ull;
    for (std::size_t day = 0; day < days; ++day) {
        if (only >= 0 && day != static_cast<std::size_t>(only))
            continue;
        std::vector<zv::test::FleetSnapshot> snapshots;
        for (std::size_t host = 0; host < hosts; ++host) {
            zv::test::FleetSnapshot s;
            s.host = "host" + std::to_string(host);
            char id[33];
            std::snprintf(id, sizeof id, "%032zx", host + 1);
            s.machineId = id;
            s.takenAt = now - (days - day) * kDay + host * 1000000;
            s.zoneMinutes = static_cast<int>(host % 3) * 60;
            for (std::size_t p = 0; p < packages; ++p)
                s.packages.push_back({"pkg" + std::to_string(p), "1." + std::to_string((day + host + p) / 10)});
            const std::uint64_t gb = 1000000000ull;
            s.fileSystems = {{"/", 50 * gb, 40 * gb - day * (host % 7 + 1) * gb / 10},
                             {"/var", 20 * gb, 15 * gb - day * (host % 5) * gb / 10},
                             {"/home", 100 * gb, 90 * gb - day * gb / 100}};
            snapshots.push_back(std::move(s));
        }
        const std::string stream = zv::test::fleetStream(snapshots);
        if (std::fwrite(stream.data(), 1, stream.size(), stdout) != stream.size())
            return 1;
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
