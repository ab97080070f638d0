#include "platform/DocumentFile.h"

#include <cerrno>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <new>
#include <pthread.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/OpenedFile.h"
#include "text/Utf.h"

namespace zv::platform {

namespace {

// 0, or the error of the write that failed.
std::uint32_t writeAll(int fd, const char* bytes, std::size_t length) {
    std::size_t done = 0;
    while (done < length) {
        const ssize_t n = ::write(fd, bytes + done, length - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return static_cast<std::uint32_t>(errno);
        if (n == 0)
            return ENOSPC;
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

} // namespace

// A thread of its own writes the full buffers in turn while the capture
// fills the next, so that the time of the system's writes hides behind the
// capture's own; a few buffers take up the writer's pauses.
struct DocumentFile::Behind {
    static constexpr std::size_t kBuffers = 4;
    std::unique_ptr<char[]> buffers[kBuffers];
    std::size_t lengths[kBuffers] = {};
    std::size_t filling = 0;
    int fd = -1;
    bool threaded = false;
    bool refused = false;
    pthread_t thread{};
    std::mutex mutex;
    std::condition_variable changed;
    // Full buffers not yet written, the first of them at `writing`.
    std::size_t queued = 0;
    std::size_t writing = 0;
    bool stop = false;
    std::uint32_t error = 0;

    static void* run(void* self) {
        static_cast<Behind*>(self)->writeWhatComes();
        return nullptr;
    }

    void writeWhatComes() {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            changed.wait(lock, [this] { return queued > 0 || stop; });
            if (queued == 0)
                return;
            const char* bytes = buffers[writing].get();
            const std::size_t length = lengths[writing];
            const bool failed = error != 0;
            lock.unlock();
            const std::uint32_t result = failed ? 0 : writeAll(fd, bytes, length);
            lock.lock();
            if (result != 0)
                error = result;
            writing = (writing + 1) % kBuffers;
            --queued;
            changed.notify_all();
        }
    }

    // Hands the buffer being filled over; returns the next one to fill,
    // once it is free.
    char* handOver(std::size_t length) {
        std::unique_lock<std::mutex> lock(mutex);
        lengths[filling] = length;
        ++queued;
        changed.notify_all();
        changed.wait(lock, [this] { return queued < kBuffers; });
        filling = (filling + 1) % kBuffers;
        return buffers[filling].get();
    }

    void end() {
        if (!threaded)
            return;
        {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [this] { return queued == 0; });
            stop = true;
        }
        changed.notify_all();
        ::pthread_join(thread, nullptr);
        threaded = false;
    }
};

DocumentFile::DocumentFile() = default;

DocumentFile::~DocumentFile() {
    close();
}

std::uint32_t DocumentFile::open(std::u16string_view path) {
    close();
    error_ = 0;
    pendingHigh_ = 0;
    used_ = 0;
    const std::string native = toSystemBytes(path);
    // Only a file made here and now is written: whatever is found at the
    // name, a file of ours included, belongs to someone else.
    int fd = -1;
    struct stat st {};
    if (const std::uint32_t error = posix::openAndInspect(native, O_WRONLY | O_CREAT | O_EXCL, fd, st))
        return error;
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_nlink != 1) {
        ::close(fd);
        return EEXIST;
    }
    if (::fchmod(fd, 0600) != 0) {
        const auto error = static_cast<std::uint32_t>(errno);
        ::close(fd);
        ::unlink(native.c_str());
        return error;
    }
    // One buffer to begin with; the others come with the writing thread.
    behind_.reset(new (std::nothrow) Behind);
    if (behind_)
        behind_->buffers[0].reset(new (std::nothrow) char[kBufferSize]);
    if (!behind_ || !behind_->buffers[0]) {
        behind_.reset();
        ::close(fd);
        ::unlink(native.c_str());
        return ENOMEM;
    }
    behind_->fd = fd;
    buffer_ = behind_->buffers[0].get();
    file_ = fd;
    put('\xEF');
    put('\xBB');
    put('\xBF');
    return 0;
}

void DocumentFile::flush() {
    if (used_ == 0)
        return;
    Behind& behind = *behind_;
    // The thread starts with the first full buffer, so that a small
    // document costs none; without one the writes happen in place.
    if (!behind.threaded && !behind.refused) {
        bool allocated = true;
        for (std::size_t i = 1; allocated && i < Behind::kBuffers; ++i) {
            behind.buffers[i].reset(new (std::nothrow) char[kBufferSize]);
            allocated = behind.buffers[i] != nullptr;
        }
        behind.threaded = allocated && ::pthread_create(&behind.thread, nullptr, Behind::run, &behind) == 0;
        behind.refused = !behind.threaded;
    }
    if (!behind.threaded) {
        if (error_ == 0)
            error_ = writeAll(file_, buffer_, used_);
        used_ = 0;
        return;
    }
    buffer_ = behind.handOver(used_);
    used_ = 0;
}

std::uint32_t DocumentFile::close() {
    if (file_ == kNoFile)
        return error_;
    endText();
    if (behind_->threaded) {
        flush();
        behind_->end();
    } else if (used_ > 0 && error_ == 0) {
        error_ = writeAll(file_, buffer_, used_);
    }
    used_ = 0;
    if (error_ == 0)
        error_ = behind_->error;
    if (::close(file_) != 0 && error_ == 0)
        error_ = static_cast<std::uint32_t>(errno);
    file_ = kNoFile;
    behind_.reset();
    buffer_ = nullptr;
    return error_;
}

} // namespace zv::platform
