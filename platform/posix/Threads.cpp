/*
 * Counts the usable processors and runs work on POSIX threads, either as a group sharing one
 * context or as a single Thread. Both forms give the new thread a pointer to the starter's own
 * object, which must therefore stay in place until the join.
 */
#include "platform/Threads.h"

#include <pthread.h>
#include <sched.h>
#include <type_traits>
#include <vector>

namespace zv::platform {

namespace {

struct Start {
    void (*work)(void*);
    void* context;
};

void* startThread(void* start) {
    const auto* s = static_cast<const Start*>(start);
    s->work(s->context);
    return nullptr;
}

} // namespace

static_assert(std::is_same_v<pthread_t, ThreadHandle>, "a thread handle holds a pthread_t");

// sched_getaffinity fails when the set is smaller than the kernel's, so the size doubles from 1024
// up to 65536.
std::size_t usableProcessors() {
    // The set may be larger than the default one on big machines.
    for (std::size_t processors = 1024; processors <= std::size_t{1} << 16; processors *= 2) {
        cpu_set_t* set = CPU_ALLOC(processors);
        if (set == nullptr)
            break;
        const std::size_t size = CPU_ALLOC_SIZE(processors);
        CPU_ZERO_S(size, set);
        if (::sched_getaffinity(0, size, set) == 0) {
            const int count = CPU_COUNT_S(size, set);
            CPU_FREE(set);
            return count > 0 ? static_cast<std::size_t>(count) : 1;
        }
        CPU_FREE(set);
    }
    return 1;
}

// The caller runs the work too, so a count of 0 or 1 creates no thread. With a count of 4 and the
// third creation failing, the work runs three times and 3 is returned.
std::size_t runOnThreads(std::size_t count, void (*work)(void* context), void* context) {
    Start start{work, context};
    std::vector<pthread_t> threads;
    if (count > 1)
        threads.reserve(count - 1);
    for (std::size_t i = 1; i < count; ++i) {
        pthread_t thread;
        if (::pthread_create(&thread, nullptr, startThread, &start) != 0)
            break;
        threads.push_back(thread);
    }
    work(context);
    for (pthread_t thread : threads)
        ::pthread_join(thread, nullptr);
    return threads.size() + 1;
}

struct ThreadEntry {
    static void* run(void* self) {
        const auto* thread = static_cast<const Thread*>(self);
        thread->work_(thread->context_);
        return nullptr;
    }
};

bool Thread::start(void (*work)(void* context), void* context) {
    // handle_ holds one thread, so an earlier one is waited for first.
    join();
    work_ = work;
    context_ = context;
    started_ = ::pthread_create(&handle_, nullptr, ThreadEntry::run, this) == 0;
    return started_;
}

void Thread::join() {
    if (!started_)
        return;
    ::pthread_join(handle_, nullptr);
    started_ = false;
}

} // namespace zv::platform
