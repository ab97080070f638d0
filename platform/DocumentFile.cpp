// The document file's writing thread, the same on every system: only
// making the file, writing bytes to it and closing it are the system's.

#include "platform/DocumentFile.h"

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <new>

#include "platform/Threads.h"

namespace zv::platform {

// A thread of its own writes the full buffers in turn while the capture
// fills the next, so that the time of the system's writes hides behind the
// capture's own; a few buffers take up the writer's pauses.
struct DocumentFile::Behind {
    static constexpr std::size_t kBuffers = 4;
    std::unique_ptr<char[]> buffers[kBuffers];
    std::size_t lengths[kBuffers] = {};
    std::size_t filling = 0;
    FileHandle file = kNoFile;
    bool refused = false;
    Thread thread;
    std::mutex mutex;
    std::condition_variable changed;
    // Full buffers not yet written, the first of them at `writing`.
    std::size_t queued = 0;
    std::size_t writing = 0;
    bool stop = false;
    std::uint32_t error = 0;

    static void run(void* self) { static_cast<Behind*>(self)->writeWhatComes(); }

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
            const std::uint32_t result = failed ? 0 : DocumentFile::writeAll(file, bytes, length);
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
        if (!thread.isRunning())
            return;
        {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [this] { return queued == 0; });
            stop = true;
        }
        changed.notify_all();
        thread.join();
    }
};

DocumentFile::DocumentFile() = default;

DocumentFile::~DocumentFile() {
    close();
}

void DocumentFile::restart() {
    close();
    error_ = 0;
}

bool DocumentFile::startBuffers() {
    // One buffer to begin with; the others come with the writing thread.
    behind_.reset(new (std::nothrow) Behind);
    if (behind_)
        behind_->buffers[0].reset(new (std::nothrow) char[kBufferSize]);
    if (!behind_ || !behind_->buffers[0]) {
        behind_.reset();
        return false;
    }
    behind_->file = file_.get();
    buffer_ = behind_->buffers[0].get();
    return true;
}

char* DocumentFile::handOver(std::size_t length) {
    if (!file_.isOpen() || length == 0)
        return buffer_;
    Behind& behind = *behind_;
    // The thread starts with the first full buffer, so that a small
    // document costs none; without one the writes happen in place.
    if (!behind.thread.isRunning() && !behind.refused) {
        bool allocated = true;
        for (std::size_t i = 1; allocated && i < Behind::kBuffers; ++i) {
            behind.buffers[i].reset(new (std::nothrow) char[kBufferSize]);
            allocated = behind.buffers[i] != nullptr;
        }
        behind.refused = !allocated || !behind.thread.start(Behind::run, &behind);
    }
    if (!behind.thread.isRunning()) {
        if (error_ == 0)
            error_ = writeAll(file_.get(), buffer_, length);
        return buffer_;
    }
    buffer_ = behind.handOver(length);
    return buffer_;
}

std::uint32_t DocumentFile::close(std::size_t length) {
    if (!file_.isOpen())
        return error_;
    if (behind_->thread.isRunning()) {
        handOver(length);
        behind_->end();
    } else if (length > 0 && error_ == 0) {
        error_ = writeAll(file_.get(), buffer_, length);
    }
    if (error_ == 0)
        error_ = behind_->error;
    if (const std::uint32_t closed = file_.close(); closed != 0 && error_ == 0)
        error_ = closed;
    behind_.reset();
    buffer_ = nullptr;
    return error_;
}

} // namespace zv::platform
