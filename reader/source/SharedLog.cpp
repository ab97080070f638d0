#include "reader/source/SharedLog.h"

#include <memory>

#include "platform/FollowedFile.h"

namespace zv::reader {

namespace {

using platform::ChangeWait;
using platform::FollowedFile;

// How long a follower waits at most before it looks again, whether or not
// the folder's watch said something; also where it cannot watch at all.
constexpr int kLookAgainMilliseconds = 1000;
// A line without its end at the end of the file may be a record that is
// being written: it is given this long, in a few looks, before it is
// printed as it is.
constexpr int kPartLooks = 10;
constexpr int kPartLookMilliseconds = 10;

constexpr std::size_t kChunk = 64 * 1024;

class Reading {
public:
    Reading(const SharedLogFiles& files, SharedLogSink& sink)
        : files_(files), sink_(sink), lines_(sink), buffer_(std::make_unique<char[]>(kChunk)) {}

    SharedLogEnd read(bool follow);

private:
    // Everything there is now of the file.
    bool drain(FollowedFile& file, const std::u16string& name);
    bool finish() {
        if (!lines_.finishFile())
            return fail(SharedLogEnd::SinkStopped, {}, 0);
        return true;
    }
    bool fail(SharedLogEnd::Kind kind, const std::u16string& file, std::uint32_t error) {
        end_ = {kind, file, error};
        return false;
    }
    bool openBoth(FollowedFile& previous);
    void waitForLineEnd();
    void follow();

    const SharedLogFiles& files_;
    SharedLogSink& sink_;
    LogLines lines_;
    std::unique_ptr<char[]> buffer_;
    FollowedFile current_;
    SharedLogEnd end_;
};

bool Reading::drain(FollowedFile& file, const std::u16string& name) {
    for (;;) {
        std::size_t got = 0;
        if (const std::uint32_t error = file.read(buffer_.get(), kChunk, got))
            return fail(SharedLogEnd::CannotRead, name, error);
        if (got == 0)
            return true;
        if (!lines_.feed(std::string_view(buffer_.get(), got)))
            return fail(SharedLogEnd::SinkStopped, {}, 0);
    }
}

// The log first: a rotation between the two opens then shows as the
// previous generation being the file opened as the log.
bool Reading::openBoth(FollowedFile& previous) {
    if (const std::uint32_t error = current_.open(files_.current))
        return fail(SharedLogEnd::CannotOpen, files_.current, error);
    if (files_.previous.empty())
        return true;
    if (const std::uint32_t error = previous.open(files_.previous)) {
        if (platform::isNoSuchFile(error))
            return true;
        return fail(SharedLogEnd::CannotOpen, files_.previous, error);
    }
    if (previous.identity() == current_.identity()) {
        // The generation before it was removed by that rotation.
        if (const std::uint32_t error = current_.open(files_.current); error && !platform::isNoSuchFile(error))
            return fail(SharedLogEnd::CannotOpen, files_.current, error);
    }
    return true;
}

void Reading::waitForLineEnd() {
    ChangeWait pause;
    for (int look = 0; look < kPartLooks && current_.isOpen() && lines_.holdsPart(); ++look) {
        pause.wait(kPartLookMilliseconds);
        if (!drain(current_, files_.current))
            return;
    }
}

SharedLogEnd Reading::read(bool follow) {
    FollowedFile previous;
    if (!openBoth(previous))
        return end_;
    if (previous.isOpen()) {
        lines_.startFile();
        if (!drain(previous, files_.previous) || !finish())
            return end_;
        previous.close();
    }
    lines_.startFile();
    if (current_.isOpen() && !drain(current_, files_.current))
        return end_;
    if (follow) {
        this->follow();
        return end_;
    }
    waitForLineEnd();
    if (end_.kind == SharedLogEnd::Done)
        finish();
    return end_;
}

void Reading::follow() {
    ChangeWait wait;
    wait.holdStopSignals();
    const std::size_t slash = files_.current.rfind(u'/');
    wait.watch(slash == std::u16string::npos ? std::u16string() : files_.current.substr(0, slash + 1));
    for (;;) {
        if (current_.isOpen() && !drain(current_, files_.current))
            return;
        platform::FileIdentity now;
        const std::uint32_t error = platform::identityAt(files_.current, now);
        if (error == 0 && (!current_.isOpen() || now != current_.identity())) {
            // Rotated: the old file is finished, nothing more comes to it.
            if (current_.isOpen() && (!drain(current_, files_.current) || !finish()))
                return;
            current_.close();
            if (const std::uint32_t e = current_.open(files_.current); e && !platform::isNoSuchFile(e)) {
                fail(SharedLogEnd::CannotOpen, files_.current, e);
                return;
            }
            lines_.startFile();
            continue;
        }
        if (!sink_.idle()) {
            fail(SharedLogEnd::SinkStopped, {}, 0);
            return;
        }
        if (wait.wait(kLookAgainMilliseconds) == ChangeWait::Wake::Stopped)
            return;
    }
}

} // namespace

SharedLogFiles sharedLogFiles(std::u16string_view file) {
    SharedLogFiles files{std::u16string(file), {}};
    if (file.size() > 4 && file.ends_with(u".log"))
        files.previous = std::u16string(file.substr(0, file.size() - 4)) + u".lo_";
    return files;
}

SharedLogEnd readSharedLog(const SharedLogFiles& files, bool follow, SharedLogSink& sink) {
    Reading reading(files, sink);
    return reading.read(follow);
}

} // namespace zv::reader
