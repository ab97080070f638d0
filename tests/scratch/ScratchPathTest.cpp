/*
 * Pins down the life of a ScratchPath: a file or folder made under TMPDIR with a new name, private
 * to its owner, and removed at scope end or when a signal ends the process. Each test points
 * TMPDIR at its own TempFolder first, so whatever is left over shows up as an entry there. The
 * signal test forks a child that holds scratch paths, waits on a pipe until they exist, sends the
 * signal, reaps the child and only then lists the folder.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "support/Files.h"
#include "support/ScratchPath.h"
#include "support/TempFolder.h"

namespace zv::test {
namespace {

namespace fs = std::filesystem;

// TMPDIR pointed at a folder of the test while it lives.
class TemporaryFolderIs {
public:
    // The old value is copied into a string before setenv, since the pointer from getenv may not
    // survive the change.
    explicit TemporaryFolderIs(const std::string& folder) {
        if (const char* before = std::getenv("TMPDIR"))
            saved_ = before;
        ::setenv("TMPDIR", folder.c_str(), 1);
    }
    // A variable that was unset before is unset again, not left as an empty string.
    ~TemporaryFolderIs() {
        if (saved_)
            ::setenv("TMPDIR", saved_->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }
    TemporaryFolderIs(const TemporaryFolderIs&) = delete;
    TemporaryFolderIs& operator=(const TemporaryFolderIs&) = delete;

private:
    std::optional<std::string> saved_;
};

// A folder holding a file and a folder of files, as a capture leaves it.
void fill(const std::string& folder) {
    fs::create_directories(folder + "/inner/deeper");
    writeBytes(folder + "/document.xml", "<CIM/>");
    writeBytes(folder + "/inner/deeper/part", std::string(10000, 'x'));
    writeBytes(folder + "/inner/.hidden", "x");
}

// The redirection is declared after the folder, so TMPDIR is restored before the folder it names
// goes away.
TEST(ScratchPath, MadeUnderANewNameAndRemovedWithWhatItHoldsAtScopeEnd) {
    const TempFolder tmp;
    const TemporaryFolderIs redirected(tmp.path());
    std::string file;
    std::string folder;
    {
        const ScratchPath f(ScratchPath::Kind::File, "zv-unit-", ".xml");
        const ScratchPath d(ScratchPath::Kind::Folder, "zv-unit-");
        const ScratchPath again(ScratchPath::Kind::File, "zv-unit-", ".xml");
        ASSERT_TRUE(f.made() && d.made() && again.made());
        file = f.path();
        folder = d.path();
        EXPECT_NE(again.path(), file);
        EXPECT_EQ(fs::path(file).parent_path(), fs::path(tmp.path()));
        EXPECT_TRUE(fs::path(file).filename().string().starts_with("zv-unit-"));
        EXPECT_EQ(fs::path(file).extension(), ".xml");
        EXPECT_TRUE(fs::is_regular_file(file));
        EXPECT_EQ(fs::file_size(file), 0u);
        EXPECT_TRUE(fs::is_directory(folder));
        // Others on the machine may neither read nor enter it.
        EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
        EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
        // Nested folders and a hidden file make a plain, non-recursive removal fail.
        fill(folder);
    }
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(fs::exists(folder));
    // Also covers the second file, whose path was not kept.
    EXPECT_TRUE(fs::is_empty(tmp.path()));
}

TEST(ScratchPath, NotMadeWhenTheTemporaryFolderIsMissing) {
    const TempFolder tmp;
    const TemporaryFolderIs redirected(tmp.file("missing"));
    const ScratchPath f(ScratchPath::Kind::File, "zv-unit-");
    EXPECT_FALSE(f.made());
    EXPECT_EQ(f.path(), "");
}

// A child holds a file and a filled folder and waits; the signal from
// outside still ends it, and what it held is gone, but not the parent's.
TEST(ScratchPath, SignalThatEndsTheProcessRemovesWhatItHolds) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(::strsignal(signal));
        const TempFolder tmp;
        const TemporaryFolderIs redirected(tmp.path());
        // Made before the fork, so the child inherits a copy of this object and must still leave
        // the file alone.
        const ScratchPath parents(ScratchPath::Kind::File, "zv-parent-");
        ASSERT_TRUE(parents.made());
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            // Nothing may leave this block but through _exit, or the child would go on running the
            // parent's tests.
            try {
                const ScratchPath file(ScratchPath::Kind::File, "zv-child-", ".xml");
                const ScratchPath folder(ScratchPath::Kind::Folder, "zv-child-");
                // Each exit code names the step that failed, and the parent prints the wait
                // status.
                if (!file.made() || !folder.made())
                    ::_exit(2);
                fill(folder.path());
                if (::write(ready[1], "r", 1) != 1)
                    ::_exit(3);
                // Bounded, so a child that is never ended by the signal stops by itself and
                // waitpid returns.
                for (int i = 0; i < 100; ++i)
                    ::sleep(1);
            } catch (...) {
            }
            ::_exit(4);
        }
        ::close(ready[1]);
        // With the parent's write end closed, a child that dies early gives end of file: read
        // returns 0 and the wait fails at once instead of after 20 seconds.
        pollfd wait{ready[0], POLLIN, 0};
        char byte = 0;
        const bool childReady = ::poll(&wait, 1, 20000) == 1 && ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
        EXPECT_TRUE(childReady);
        // Counted before the signal and without descending, so the filled folder counts as one.
        const auto held = std::distance(fs::directory_iterator(tmp.path()), fs::directory_iterator());
        ::kill(child, signal);
        int status = 0;
        // Reaping comes before the listing, so the child's removal is finished by then.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "status " << status;
        EXPECT_EQ(held, 3) << "the parent's file and the child's two";
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(tmp.path()))
            left.push_back(entry.path().string());
        EXPECT_EQ(left, std::vector<std::string>{parents.path()});
    }
}

} // namespace
} // namespace zv::test
