#pragma once
// The process's peak resident memory so far, reported beside the figures.

#include <sys/resource.h>

namespace zv::bench {

inline double peakRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss);
}

} // namespace zv::bench
