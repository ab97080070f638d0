// Preloaded into a program that uses the system's SQLite library
// (LD_PRELOAD): adds up the time spent inside sqlite3_step and
// sqlite3_exec, the statements' own work, and the processor time of the
// thread that made most of those calls, the writer; writes them at exit as
// "sqlite_seconds=S steps=N writer_seconds=W" to the file named by
// ZV_SQLITE_TIME_FILE.
#include <dlfcn.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

struct sqlite3;
struct sqlite3_stmt;

namespace {

std::atomic<std::int64_t> nanoseconds{0};
std::atomic<std::int64_t> calls{0};
// Calls the library makes of itself are inside the outer one.
thread_local int depth = 0;

// Each calling thread's processor time, read every so many calls (a read
// is a system call) and when a connection closes; the writer is the
// thread with the most calls.
struct Caller {
    std::atomic<std::int64_t> calls{0};
    std::atomic<std::int64_t> cpuNanoseconds{0};
};
constexpr int kCallers = 64;
Caller callers[kCallers];
std::atomic<int> callersUsed{0};
thread_local Caller* caller = nullptr;

std::int64_t threadCpuNanoseconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

void sampleThisThread(bool now) {
    if (caller == nullptr) {
        const int slot = callersUsed++;
        if (slot >= kCallers)
            return;
        caller = &callers[slot];
    }
    if (const std::int64_t n = ++caller->calls; now || n % 256 == 0)
        caller->cpuNanoseconds = threadCpuNanoseconds();
}

template <typename Function>
Function next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

class Timed {
public:
    Timed() : start_(std::chrono::steady_clock::now()) { ++depth; }
    ~Timed() {
        if (--depth != 0)
            return;
        nanoseconds += std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start_)
                           .count();
        ++calls;
        sampleThisThread(false);
    }
    Timed(const Timed&) = delete;
    Timed& operator=(const Timed&) = delete;

private:
    std::chrono::steady_clock::time_point start_;
};

struct Report {
    Report() = default;
    Report(const Report&) = delete;
    Report& operator=(const Report&) = delete;
    ~Report() {
        const char* path = std::getenv("ZV_SQLITE_TIME_FILE");
        // Other programs of the command line (time, taskset) say nothing.
        if (path == nullptr || calls.load() == 0)
            return;
        const Caller* writer = &callers[0];
        for (int i = 1; i < std::min(callersUsed.load(), kCallers); ++i)
            if (callers[i].calls > writer->calls)
                writer = &callers[i];
        if (std::FILE* out = std::fopen(path, "w")) {
            std::fprintf(out, "sqlite_seconds=%.3f steps=%lld writer_seconds=%.3f\n",
                         static_cast<double>(nanoseconds.load()) / 1e9, static_cast<long long>(calls.load()),
                         static_cast<double>(writer->cpuNanoseconds.load()) / 1e9);
            std::fclose(out);
        }
    }
} report;

} // namespace

extern "C" int sqlite3_step(sqlite3_stmt* statement) {
    static const auto real = next<int (*)(sqlite3_stmt*)>("sqlite3_step");
    const Timed timed;
    return real(statement);
}

extern "C" int sqlite3_exec(sqlite3* db, const char* sql, int (*callback)(void*, int, char**, char**), void* argument,
                            char** message) {
    static const auto real = next<int (*)(sqlite3*, const char*, int (*)(void*, int, char**, char**), void*, char**)>(
        "sqlite3_exec");
    const Timed timed;
    return real(db, sql, callback, argument, message);
}

extern "C" int sqlite3_close(sqlite3* db) {
    static const auto real = next<int (*)(sqlite3*)>("sqlite3_close");
    sampleThisThread(true);
    return real(db);
}

extern "C" int sqlite3_close_v2(sqlite3* db) {
    static const auto real = next<int (*)(sqlite3*)>("sqlite3_close_v2");
    sampleThisThread(true);
    return real(db);
}
