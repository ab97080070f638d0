// Writes an export stream of many deliveries to standard output, made as
// the delivery makes them, for the reader's benchmark.
// Usage: ExportDeliveries COUNT DOCUMENT_BYTES

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "reader/SyntheticDelivery.h"

namespace {

// Instances with varying figures, so that the document compresses about
// as a capture's does and no two deliveries share their pieces.
std::string document(std::size_t size, unsigned seed) {
    // The byte order mark and this header count towards size, so a size no larger than the opening
    // lines gives a document without instances.
    std::string text = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<CIM CIMVERSION=\"2.0\" "
                       "DTDVERSION=\"2.2\">\r\n<DECLARATION>\r\n<DECLGROUP>\r\n";
    text += "<!-- snapshot " + std::to_string(seed) + " -->\r\n";
    // Unsigned arithmetic wraps, so any seed is valid and the same seed gives the same figures
    // again. The added 7 keeps seed 0 from starting at zero.
    unsigned state = seed * 2654435761u + 7;
    // Size is tested only between instances, so the text passes it by up to one instance, plus the
    // closing tags.
    for (std::size_t instance = 0; text.size() < size; ++instance) {
        text += "<VALUE.OBJECT>\r\n<INSTANCE CLASSNAME=\"ZVX_Process\">\r\n";
        for (int p = 0; p < 12; ++p) {
            state = state * 1103515245u + 12345u;
            // The shift keeps the upper 12 bits, a figure from 0 to 4095, as the low bits of such
            // a generator repeat quickly. Seed 0 starts at state 7 and its first figure is 3270.
            text += "<PROPERTY NAME=\"Property" + std::to_string(p) + "\" TYPE=\"uint32\"><VALUE>" +
                    std::to_string(state >> 20) + "</VALUE></PROPERTY>\r\n";
        }
        text += "<PROPERTY NAME=\"Name\" TYPE=\"string\"><VALUE>process-" + std::to_string(instance) +
                "</VALUE></PROPERTY>\r\n</INSTANCE>\r\n</VALUE.OBJECT>\r\n";
    }
    return text + "</DECLGROUP>\r\n</DECLARATION>\r\n</CIM>\r\n";
}

std::string delivery(std::size_t index, std::size_t size) {
    zv::test::SyntheticRun run;
    run.document = document(size, static_cast<unsigned>(index));
    char id[33];
    // Two halves of 16 hex digits fill the 32 characters before the terminator. The second half
    // alone keeps the ids of a stream apart: index 0 gives 31 zeros and a 1.
    std::snprintf(id, sizeof id, "%016zx%016zx", index * 0x9E3779B97F4A7C15u, index + 1);
    run.runId = id;
    run.hostname = "host" + std::to_string(index % 8);
    run.pid = std::to_string(1000 + index);
    run.realtime = 1798079400000000 + index * 1000000;
    return zv::test::exportStream(zv::test::deliveryEntries(run));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: ExportDeliveries COUNT DOCUMENT_BYTES\n");
        return 2;
    }
    const std::size_t count = std::strtoul(argv[1], nullptr, 10);
    const std::size_t size = std::strtoul(argv[2], nullptr, 10);
    // hardware_concurrency may return 0, and one core halves to 0. At least one worker is needed,
    // or the loop below would never advance.
    const std::size_t workers = std::max(1u, std::thread::hardware_concurrency() / 2);
    for (std::size_t first = 0; first < count; first += workers) {
        // The batch has its full length before a thread starts, so no element moves while threads
        // fill their own. A count of 10 with 4 workers gives batches of 4, 4 and 2.
        std::vector<std::string> batch(std::min(workers, count - first));
        std::vector<std::thread> threads;
        for (std::size_t i = 0; i < batch.size(); ++i)
            threads.emplace_back([&, i] { batch[i] = delivery(first + i, size); });
        // All threads end before the batch is written, which keeps the output in index order.
        for (std::thread& t : threads)
            t.join();
        for (const std::string& s : batch)
            if (std::fwrite(s.data(), 1, s.size(), stdout) != s.size())
                return 1;
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
