#pragma once
// Running one piece of work on several processors at once.

#include <cstddef>

namespace zv::platform {

// How many processors this process may run on; at least 1.
std::size_t usableProcessors();

// Runs `work(context)` on `count` threads at once, the calling thread one
// of them, and returns when every one has returned. When the system refuses
// a thread, fewer run; the result is how many did (at least 1).
std::size_t runOnThreads(std::size_t count, void (*work)(void* context), void* context);

} // namespace zv::platform
