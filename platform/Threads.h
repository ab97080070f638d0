#pragma once
// Running one piece of work on several processors at once.

#include <cstddef>

#include "platform/Handles.h"

namespace zv::platform {

// How many processors this process may run on; at least 1.
std::size_t usableProcessors();

// Runs `work(context)` on `count` threads at once, the calling thread one
// of them, and returns when every one has returned. When the system refuses
// a thread, fewer run; the result is how many did (at least 1).
std::size_t runOnThreads(std::size_t count, void (*work)(void* context), void* context);

// One thread beside the calling one, for work that goes on while the caller
// does its own; joined at the latest when it goes.
class Thread {
public:
    Thread() = default;
    ~Thread() { join(); }
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Starts `work(context)`; false when the system refuses the thread.
    bool start(void (*work)(void* context), void* context);
    bool isRunning() const { return started_; }
    // Waits for the work to return.
    void join();

private:
    // The system's start of the thread, which calls the work.
    friend struct ThreadEntry;

    ThreadHandle handle_{};
    bool started_ = false;
    void (*work_)(void*) = nullptr;
    void* context_ = nullptr;
};

} // namespace zv::platform
