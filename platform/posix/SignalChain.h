#pragma once
// A handler that cleans up and then lets the signal do what it did before
// the handler was installed. Async-signal-safe.

#include <csignal>

namespace zv::platform {

// Hands `signal` to `before`: its handler, or the default action once the
// calling handler returns; an ignored signal stays ignored.
inline void passSignalOn(const struct sigaction& before, int signal, siginfo_t* info, void* context) {
    if ((before.sa_flags & SA_SIGINFO) != 0) {
        before.sa_sigaction(signal, info, context);
    } else if (before.sa_handler == SIG_DFL) {
        ::sigaction(signal, &before, nullptr);
        ::raise(signal);
    } else if (before.sa_handler != SIG_IGN) {
        before.sa_handler(signal);
    }
}

} // namespace zv::platform
