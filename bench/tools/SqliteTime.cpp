// Preloaded into a program that uses the system's SQLite library
// (LD_PRELOAD): adds up the time spent inside sqlite3_step and
// sqlite3_exec, the statements' own work, and writes it at exit as
// "sqlite_seconds=S steps=N" to the file named by ZV_SQLITE_TIME_FILE.
#include <dlfcn.h>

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
        if (std::FILE* out = std::fopen(path, "w")) {
            std::fprintf(out, "sqlite_seconds=%.3f steps=%lld\n", static_cast<double>(nanoseconds.load()) / 1e9,
                         static_cast<long long>(calls.load()));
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
