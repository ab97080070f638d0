#include "platform/NamedLock.h"

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "tests/log/LogPlaces.h"

namespace zv::platform {
namespace {

namespace fs = std::filesystem;

class NamedLockFile : public test::LogPlaces {
protected:
    std::vector<std::string> lockFiles() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(lockFolder()))
            names.push_back(e.path().filename().string());
        return names;
    }

    // Whether some other open of the file could take the lock right now.
    bool freeForOthers(const fs::path& path) const {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        EXPECT_GE(fd, 0);
        const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        ::close(fd);
        return free;
    }
};

TEST_F(NamedLockFile, OwnerOnlyFileNamedAfterTheLock) {
    NamedLock lock;
    ASSERT_EQ(lock.open(u"Global\\VARLOGWBEMZVWBEMSERVER"), 0u);
    EXPECT_TRUE(lock.isOpen());
    const fs::path file = lockFolder() / "Global_VARLOGWBEMZVWBEMSERVER.lock";
    struct stat st {};
    ASSERT_EQ(::lstat(file.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // The same name opens the same file; it is not held by opening it.
    NamedLock again;
    ASSERT_EQ(again.open(u"Global\\VARLOGWBEMZVWBEMSERVER"), 0u);
    EXPECT_EQ(lockFiles().size(), 1u);
    EXPECT_TRUE(freeForOthers(file));
}

TEST_F(NamedLockFile, NamesBecomeSafeFileNames) {
    NamedLock a;
    ASSERT_EQ(a.open(u"Global\\../x y\u00e9"), 0u);
    EXPECT_EQ(lockFiles(), std::vector<std::string>{"Global_.._x_y__.lock"});

    const std::u16string longName(300, u'A');
    NamedLock b;
    NamedLock c;
    ASSERT_EQ(b.open(longName), 0u);
    ASSERT_EQ(c.open(longName + u"B"), 0u);
    const auto names = lockFiles();
    ASSERT_EQ(names.size(), 3u);
    for (const std::string& n : names)
        EXPECT_LT(n.size(), 255u) << n;
}

TEST_F(NamedLockFile, HeldFromAcquireToRelease) {
    NamedLock lock;
    ASSERT_EQ(lock.open(u"Global\\L"), 0u);
    const fs::path file = lockFolder() / "Global_L.lock";
    {
        const NamedLock::Hold hold(lock);
        EXPECT_FALSE(freeForOthers(file));
    }
    EXPECT_TRUE(freeForOthers(file));
    lock.acquire();
    EXPECT_FALSE(freeForOthers(file));
    lock.close();
    EXPECT_TRUE(freeForOthers(file));

    // Without a lock a hold does nothing.
    NamedLock none;
    const NamedLock::Hold hold(none);
    EXPECT_FALSE(none.isOpen());
}

TEST_F(NamedLockFile, RefusesLockFilesThatOthersCouldHold) {
    struct Case {
        const char* name;
        void (*prepare)(const fs::path& file);
    };
    const std::vector<Case> cases = {
        {"a folder", [](const fs::path& f) { fs::create_directory(f); }},
        {"a symbolic link",
         [](const fs::path& f) {
             test::writeFile(f.string() + ".target", "");
             fs::create_symlink(f.string() + ".target", f);
         }},
        {"readable by others",
         [](const fs::path& f) {
             test::writeFile(f, "");
             ::chmod(f.c_str(), 0644);
         }},
        {"writable by the group",
         [](const fs::path& f) {
             test::writeFile(f, "");
             ::chmod(f.c_str(), 0620);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = lockFolder() / "Global_X.lock";
        c.prepare(file);
        NamedLock lock;
        EXPECT_NE(lock.open(u"Global\\X"), 0u);
        EXPECT_FALSE(lock.isOpen());
        lock.acquire();
        lock.release();
        fs::remove_all(lockFolder());
        fs::create_directory(lockFolder());
    }
}

TEST_F(NamedLockFile, RefusesALockFileOfAnotherAccount) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give the lock file to another account";
    const fs::path file = lockFolder() / "Global_X.lock";
    test::writeFile(file, "");
    ::chmod(file.c_str(), 0600);
    ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
    NamedLock lock;
    EXPECT_EQ(lock.open(u"Global\\X"), static_cast<std::uint32_t>(EACCES));
}

TEST_F(NamedLockFile, MissingLockFolderGivesNoLock) {
    fs::remove_all(lockFolder());
    NamedLock lock;
    EXPECT_EQ(lock.open(u"Global\\X"), static_cast<std::uint32_t>(ENOENT));
    EXPECT_FALSE(lock.isOpen());
    EXPECT_FALSE(fs::exists(lockFolder()));
}

} // namespace
} // namespace zv::platform
