/*
 * Runs work on threads in two ways: one function on several threads at once, with the caller as
 * one of them, or on a single background thread that is joined later. In both, the new thread
 * receives a pointer to data its starter owns, so that data must stay in place until the thread
 * has ended.
 */
#include "platform/Threads.h"

#include <windows.h>

#include <bit>
#include <utility>
#include <vector>

namespace zv::platform {

namespace {

struct Start {
    void (*work)(void*);
    void* context;
};

DWORD WINAPI startWork(LPVOID start) {
    const auto* s = static_cast<const Start*>(start);
    s->work(s->context);
    return 0;
}

} // namespace

std::size_t usableProcessors() {
    // The processors of the process's group, which is where its threads run.
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (!::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system))
        return 1;
    // One bit stands for each processor: a mask of binary 1011 gives 3. The mask can be 0 when the
    // process spans several processor groups, which counts as 1.
    const int count = std::popcount(static_cast<unsigned long long>(process));
    return count > 0 ? static_cast<std::size_t>(count) : 1;
}

namespace {

// CreateThread fails with null, not INVALID_HANDLE_VALUE, so null marks the empty handle.
HANDLE noThread() {
    return nullptr;
}
using UniqueThread = UniqueHandle<HANDLE, &noThread>;

} // namespace

std::size_t runOnThreads(std::size_t count, void (*work)(void* context), void* context) {
    // Shared by all the threads and kept on this stack, which holds because the function waits for
    // each of them before it returns.
    Start start{work, context};
    std::vector<UniqueThread> threads;
    if (count > 1)
        threads.reserve(count - 1);
    for (std::size_t i = 1; i < count; ++i) {
        UniqueThread thread(::CreateThread(nullptr, 0, startWork, &start, 0, nullptr));
        // Too few threads is no error: with count 4 and the third creation failing, two threads
        // and the caller do the work and 3 is returned. The work must therefore share itself out
        // among however many take part.
        if (!thread.isOpen())
            break;
        threads.push_back(std::move(thread));
    }
    // Runs even for a count of 0, so the work is done at least once.
    work(context);
    for (const UniqueThread& thread : threads)
        ::WaitForSingleObject(thread.get(), INFINITE);
    return threads.size() + 1;
}

struct ThreadEntry {
    static DWORD WINAPI run(LPVOID self) {
        const auto* thread = static_cast<const Thread*>(self);
        thread->work_(thread->context_);
        return 0;
    }
};

bool Thread::start(void (*work)(void* context), void* context) {
    join();
    // Set before the thread is created, as it may read both at once.
    work_ = work;
    context_ = context;
    handle_ = ::CreateThread(nullptr, 0, ThreadEntry::run, this, 0, nullptr);
    started_ = handle_ != nullptr;
    return started_;
}

void Thread::join() {
    // Makes a join without a start, or a second join, do nothing.
    if (!started_)
        return;
    ::WaitForSingleObject(handle_, INFINITE);
    ::CloseHandle(handle_);
    handle_ = nullptr;
    started_ = false;
}

} // namespace zv::platform
