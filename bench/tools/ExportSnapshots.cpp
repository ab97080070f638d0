// Writes an export stream of deliveries of one document to standard
// output: HOSTS machines of their own, DAYS daily snapshots each, nothing
// changed between them, for the loader's benchmark.
// Usage: ExportSnapshots DOCUMENT HOSTS DAYS

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "reader/SyntheticDelivery.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: ExportSnapshots DOCUMENT HOSTS DAYS\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (!in)
        return 1;
    const std::size_t hosts = std::strtoul(argv[2], nullptr, 10);
    const std::size_t days = std::strtoul(argv[3], nullptr, 10);
    zv::test::SyntheticRun run;
    run.document = bytes.str();
    for (std::size_t day = 0; day < days; ++day)
        for (std::size_t host = 0; host < hosts; ++host) {
            char id[33];
            std::snprintf(id, sizeof id, "%016zx%016zx", host + 1, day + 1);
            run.runId = id;
            std::snprintf(id, sizeof id, "%032zx", host + 1);
            run.machineId = id;
            run.hostname = "host" + std::to_string(host);
            run.realtime = 1798079400000000 + day * 86400000000ull + host * 1000000;
            const std::string stream = zv::test::exportStream(zv::test::deliveryEntries(run));
            if (std::fwrite(stream.data(), 1, stream.size(), stdout) != stream.size())
                return 1;
        }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
