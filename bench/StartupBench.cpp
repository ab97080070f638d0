// A run in mode "file" that names one missing class, against /bin/true,
// started the same way and side by side. Run it through
// scripts/bench-startup.sh, which gives it a log folder and settings
// folder of its own.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "support/ScratchPath.h"

extern char** environ;

namespace {

// Seconds from the start of `arguments` to its end; negative on failure.
double runSeconds(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    if (waitpid(child, &status, 0) != child)
        return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void MissingClassRunOverTrue(benchmark::State& state) {
    const zv::test::ScratchPath scratch(zv::test::ScratchPath::Kind::Folder, "zv-startup-bench-");
    if (!scratch.made()) {
        state.SkipWithError("no scratch folder");
        return;
    }
    const std::filesystem::path folder = scratch.path();
    std::ofstream(folder / "list.cfg") << "Zv_NoSuchClass\n";
    const std::string list = "/Config:" + (folder / "list.cfg").string();
    // Another build of the program may be named for a comparison.
    const char* other = std::getenv("ZV_BENCH_PROGRAM");
    const std::string program = other != nullptr ? other : ZV_PROGRAM_PATH;

    double programSeconds = 0;
    double trueSeconds = 0;
    std::size_t run = 0;
    for (auto _ : state) {
        // A target of its own each time: replacing a file costs the file
        // system more than the run itself.
        const std::string output = "/Output:" + (folder / ("out" + std::to_string(run++) + ".xml")).string();
        const double t = runSeconds({"/bin/true"});
        const double p = runSeconds({program, list, "/LogMode:file", output});
        if (t < 0 || p < 0) {
            state.SkipWithError("could not start");
            break;
        }
        trueSeconds += t;
        programSeconds += p;
        state.SetIterationTime(p);
    }
    const auto runs = static_cast<double>(state.iterations());
    state.counters["true_us"] = trueSeconds / runs * 1e6;
    state.counters["program_us"] = programSeconds / runs * 1e6;
    state.counters["ratio"] = programSeconds / trueSeconds;
}
BENCHMARK(MissingClassRunOverTrue)->UseManualTime()->Iterations(500)->Unit(benchmark::kMicrosecond);

} // namespace
