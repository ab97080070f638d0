// Writes an export stream of one document delivered by many hosts, made as
// the delivery makes them, for the load's benchmark.
// Usage: ExportSnapshots DOCUMENT HOSTS

#include <cstdio>
#include <cstdlib>
#include <string>

#include "reader/SyntheticDelivery.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: ExportSnapshots DOCUMENT HOSTS\n");
        return 2;
    }
    std::string document;
    if (std::FILE* in = std::fopen(argv[1], "rb")) {
        char buffer[65536];
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, in)) > 0;)
            document.append(buffer, got);
        std::fclose(in);
    }
    if (document.empty()) {
        std::fprintf(stderr, "ExportSnapshots: cannot read %s\n", argv[1]);
        return 1;
    }
    const unsigned long hosts = std::strtoul(argv[2], nullptr, 10);
    for (unsigned long n = 0; n < hosts; ++n) {
        zv::test::SyntheticRun run;
        run.document = document;
        char id[33];
        std::snprintf(id, sizeof id, "%032lx", n + 1);
        run.runId = id;
        run.machineId = id;
        run.hostname = "host-" + std::to_string(n);
        run.pid = std::to_string(1000 + n);
        run.realtime += n * 1000000;
        const std::string stream = zv::test::exportStream(zv::test::deliveryEntries(run));
        if (std::fwrite(stream.data(), 1, stream.size(), stdout) != stream.size()) {
            return 1;
        }
    }
    return 0;
}
