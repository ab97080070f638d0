#include "platform/StopSignals.h"

#include <climits>
#include <csignal>
#include <cstring>
#include <string>
#include <unistd.h>

#include "text/Utf.h"

namespace zv::platform {

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Read by the handler, which may only make async-signal-safe calls; written
// only while the stop signals are blocked.
char g_removePath[PATH_MAX];
volatile std::sig_atomic_t g_armed = 0;

extern "C" void onStopSignal(int signal) {
    if (g_armed != 0)
        ::unlink(g_removePath);
    ::_exit(128 + signal);
}

sigset_t stopSet() {
    sigset_t set;
    sigemptyset(&set);
    for (const int s : kStopSignals)
        sigaddset(&set, s);
    return set;
}

} // namespace

void handleStopSignals() {
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    // The console's writes then fail with EPIPE and are dropped.
    ::signal(SIGPIPE, SIG_IGN);
    for (const int s : kStopSignals) {
        struct sigaction current {};
        if (::sigaction(s, nullptr, &current) != 0 || current.sa_handler == SIG_IGN)
            continue;
        struct sigaction action {};
        action.sa_handler = onStopSignal;
        action.sa_mask = stopSet();
        ::sigaction(s, &action, nullptr);
    }
}

static_assert(sizeof(sigset_t) <= sizeof(SavedSignalMask::bytes), "room for the saved signal mask");

StopSignalsHeld::StopSignalsHeld() {
    const sigset_t set = stopSet();
    sigset_t old;
    ::sigprocmask(SIG_BLOCK, &set, &old);
    std::memcpy(saved_.bytes, &old, sizeof old);
}

StopSignalsHeld::~StopSignalsHeld() {
    sigset_t old;
    std::memcpy(&old, saved_.bytes, sizeof old);
    ::sigprocmask(SIG_SETMASK, &old, nullptr);
}

void removeOnStopSignal(std::u16string_view path) {
    const std::string native = toSystemBytes(path);
    const StopSignalsHeld held;
    handleStopSignals();
    g_armed = 0;
    // A name too long to keep cannot have been created either.
    if (native.size() >= sizeof g_removePath)
        return;
    std::memcpy(g_removePath, native.c_str(), native.size() + 1);
    g_armed = 1;
}

void keepOnStopSignal() {
    g_armed = 0;
}

} // namespace zv::platform
