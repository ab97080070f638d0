/*
 * Tests a lock between processes that is kept as a file beside the log. NamedLock::open creates or
 * checks the file, acquire and release take and give back the lock, and Hold does both for the
 * length of a scope. The tests look from outside: freeForOthers opens the file a second time and
 * tries to lock it. The rest covers files that open must refuse, since another account could hold
 * them and block the program.
 */
#include "platform/NamedLock.h"

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/File.h"
#include "tests/log/LogPlaces.h"

namespace zv::platform {
namespace {

namespace fs = std::filesystem;

class NamedLockFile : public test::LogPlaces {
protected:
    fs::path lockFolder() const { return defaultFolder(); }
    // Gives the path without its ending; the lock adds ".lock" to it.
    std::u16string base(const std::string& name = "ZvWBEMServer") const {
        return fromUtf8((lockFolder() / name).string());
    }

    std::vector<std::string> lockFiles() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(lockFolder()))
            names.push_back(e.path().filename().string());
        return names;
    }

    // Whether some other open of the file could take the lock right now.
    bool freeForOthers(const fs::path& path) const {
        // A flock lock belongs to the open file, not to the process, so this second open competes
        // with the NamedLock under test even within one process. LOCK_NB makes a held lock return
        // at once instead of hanging the test, and the close gives back a lock that was won here.
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        EXPECT_GE(fd, 0);
        const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        ::close(fd);
        return free;
    }
};

TEST_F(NamedLockFile, OwnerOnlyFileBesideTheLog) {
    NamedLock lock;
    // The file name comes from the base path in the second argument; nothing of "Global\\X" shows
    // up in it.
    ASSERT_EQ(lock.open(u"Global\\X", base()), 0u);
    EXPECT_TRUE(lock.isOpen());
    const fs::path file = lockFolder() / "ZvWBEMServer.lock";
    struct stat st {};
    // lstat does not follow links, so a symbolic link could not pass as a regular file here.
    ASSERT_EQ(::lstat(file.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // The same log opens the same file; it is not held by opening it.
    NamedLock again;
    ASSERT_EQ(again.open(u"Global\\X", base()), 0u);
    EXPECT_EQ(lockFiles(), std::vector<std::string>{"ZvWBEMServer.lock"});
    EXPECT_TRUE(freeForOthers(file));
}

TEST_F(NamedLockFile, HeldFromAcquireToRelease) {
    NamedLock lock;
    ASSERT_EQ(lock.open(u"Global\\L", base("L")), 0u);
    const fs::path file = lockFolder() / "L.lock";
    {
        const NamedLock::Hold hold(lock);
        EXPECT_FALSE(freeForOthers(file));
    }
    EXPECT_TRUE(freeForOthers(file));
    lock.acquire();
    EXPECT_FALSE(freeForOthers(file));
    // Closing without a release must also free the lock.
    lock.close();
    EXPECT_TRUE(freeForOthers(file));

    // Without a lock a hold does nothing.
    NamedLock none;
    const NamedLock::Hold hold(none);
    EXPECT_FALSE(none.isOpen());
}

TEST_F(NamedLockFile, RefusesLockFilesThatOthersCouldHold) {
    // Each case prepares a bad file at the lock's path and names the status that open has to
    // return for it.
    struct Case {
        const char* name;
        void (*prepare)(const fs::path& file);
        std::uint32_t status;
    };
    const std::vector<Case> cases = {
        {"a folder", [](const fs::path& f) { fs::create_directory(f); }, kFileIsNotRegular},
        {"a symbolic link",
         [](const fs::path& f) {
             // The target is a regular file with mode 0600, so the link is the one thing wrong
             // with it. The hard link case below works the same way.
             test::writeFile(f.string() + ".target", "");
             ::chmod((f.string() + ".target").c_str(), 0600);
             fs::create_symlink(f.string() + ".target", f);
         },
         kFileIsLink},
        {"a second hard link",
         [](const fs::path& f) {
             test::writeFile(f.string() + ".target", "");
             ::chmod((f.string() + ".target").c_str(), 0600);
             fs::create_hard_link(f.string() + ".target", f);
         },
         kFileHasLinks},
        {"readable by others",
         [](const fs::path& f) {
             test::writeFile(f, "");
             ::chmod(f.c_str(), 0644);
         },
         kFileOpenToOthers},
        {"writable by the group",
         [](const fs::path& f) {
             test::writeFile(f, "");
             ::chmod(f.c_str(), 0620);
         },
         kFileOpenToOthers},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = lockFolder() / "X.lock";
        c.prepare(file);
        NamedLock lock;
        EXPECT_EQ(lock.open(u"Global\\X", base("X")), c.status);
        EXPECT_FALSE(lock.isOpen());
        // The open failed, so both calls have no file to work on and must return without blocking.
        lock.acquire();
        lock.release();
        // Every case uses the name X.lock, so the folder is emptied before the next one.
        fs::remove_all(lockFolder());
        fs::create_directory(lockFolder());
    }
}

TEST_F(NamedLockFile, RefusesALockFileOfAnotherAccount) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give the lock file to another account";
    const fs::path file = lockFolder() / "X.lock";
    test::writeFile(file, "");
    ::chmod(file.c_str(), 0600);
    // The mode is already 0600, which leaves the foreign owner as the one reason to refuse.
    ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
    NamedLock lock;
    EXPECT_EQ(lock.open(u"Global\\X", base("X")), kFileOfOtherOwner);
}

TEST_F(NamedLockFile, MissingLogFolderGivesNoLock) {
    fs::remove_all(lockFolder());
    NamedLock lock;
    EXPECT_EQ(lock.open(u"Global\\X", base("X")), static_cast<std::uint32_t>(ENOENT));
    EXPECT_FALSE(lock.isOpen());
    // Opening a lock must not create the log folder as a side effect.
    EXPECT_FALSE(fs::exists(lockFolder()));
}

} // namespace
} // namespace zv::platform
