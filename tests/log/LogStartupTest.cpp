/*
 * Starts CCommonLog on real files and checks which folder it ends up with, whether it holds its
 * lock and which records reach the file. A test first prepares the registry file, the default
 * folder and any obstacle, and then calls LogInit, which reads the settings at that moment;
 * changes made afterwards count only for the next start. The failures fall into three groups: no
 * usable folder, a log file that is refused, and a lock file that is refused. The last tests start
 * the same object again, where a failure keeps the earlier threshold, and destroy it. The helpers
 * need /proc, so the tests run on Linux.
 */
#include "log/CCommonLog.h"

#include <climits>
#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "log/LogSettings.h"
#include "platform/posix/Locations.h"
#include "tests/log/LogPlaces.h"

namespace zv {
namespace {

namespace fs = std::filesystem;
using test::LogPlaces;
using test::logLines;
using test::settingsFile;

// Adds helpers but no state, so the folders and saved settings of LogPlaces are all that a test
// shares with them.
class LogStartup : public LogPlaces {
protected:
    // Registry text escapes the backslash and the quote, so a"b is written as a\"b. The result
    // ends with CR LF, so further values can be appended directly.
    std::string folderValue(const fs::path& folder) const {
        std::string escaped;
        for (const char c : folder.string()) {
            if (c == '\\' || c == '"')
                escaped.push_back('\\');
            escaped.push_back(c);
        }
        return "\"LogFolder\"=\"" + escaped + "\"\r\n";
    }

    // Lists what isn't a folder, at any depth. The folder must exist, as the iterator throws
    // otherwise.
    std::vector<fs::path> filesUnder(const fs::path& folder) const {
        std::vector<fs::path> files;
        for (const auto& e : fs::recursive_directory_iterator(folder))
            if (!e.is_directory())
                files.push_back(e.path());
        return files;
    }

    // The lock lives beside the log it guards.
    static fs::path lockFileFor(const fs::path& folder) { return folder / "ZvWBEMServer.lock"; }

    // Open descriptors of this process on the file.
    int openCount(const fs::path& file) const {
        // Each entry of /proc/self/fd is a link to what the descriptor has open. The comparison is
        // by path text, so the file must be given as the absolute path under which it was opened.
        int n = 0;
        for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
            // With an error code a link that can't be read gives an empty path, which doesn't
            // match, instead of an exception that would end the count.
            std::error_code ec;
            if (fs::read_symlink(e.path(), ec) == file)
                ++n;
        }
        return n;
    }
};

// The plain good start: file and lock are made in the configured folder and nothing appears in the
// default one.
TEST_F(LogStartup, ConfiguredFolderIsUsedWithItsSeparatorAdded) {
    const fs::path folder = root() / "conf";
    fs::create_directory(folder);
    // Level 4 keeps out the start-up record and information but lets warnings through, which the
    // later checks rely on.
    writeRegistry(settingsFile(folderValue(folder) + "\"LogLevel\"=dword:00000004\r\n\"LogMaxSize\"=dword:00080000\r\n"));

    CCommonLog log;
    log.LogInit(u"ZvWBEMServer", u"ZvTarnwick.exe");
    EXPECT_EQ(toUtf8(log.fileBase()), folder.string() + "/ZvWBEMServer");
    EXPECT_EQ(log.threshold(), 4);
    EXPECT_EQ(log.maxSize(), 524288);
    EXPECT_TRUE(log.holdsLock());
    EXPECT_TRUE(fs::exists(folder / "ZvWBEMServer.log"));
    // The file is created at the start, not with the first record, and at level 4 nothing has been
    // written yet.
    EXPECT_EQ(fs::file_size(folder / "ZvWBEMServer.log"), 0u);
    EXPECT_TRUE(filesUnder(defaultFolder()).empty());
    struct stat st {};
    ASSERT_EQ(::stat(lockFileFor(folder).c_str(), &st), 0) << lockFileFor(folder);
    // Only the owner may read or write the lock file. Later starts depend on this mode, as a lock
    // file with mode 0644 is refused.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    log.SetOrigin(u"wmain");
    // A record below the threshold is dropped but still returns 0, so the return value doesn't
    // tell whether anything was written.
    EXPECT_EQ(log.LogInformation(u"not written %d", 1), 0u);
    EXPECT_EQ(log.LogWarning(u"written %d", 2), 0u);
    const auto lines = logLines(folder / "ZvWBEMServer.log");
    ASSERT_EQ(lines.size(), 1u);
    // The origin set above stands between the module name and the bar.
    EXPECT_NE(lines[0].find("[Warning] ZvTarnwick.exe!wmain| written 2"), std::string::npos);
}

// Only the folder is replaced. The level from the same registry file stays in force, so the
// threshold is 5 and not the default 3.
TEST_F(LogStartup, FolderThatCannotBeOpenedFallsBackToTheDefault) {
    const fs::path missing = root() / "missing";
    writeRegistry(settingsFile(folderValue(missing) + "\"LogLevel\"=dword:00000005\r\n"));

    CCommonLog log;
    log.LogInit(u"ZvWBEMServer", u"ZvTarnwick.exe");
    EXPECT_EQ(toUtf8(log.fileBase()), defaultFolder().string() + "/ZvWBEMServer");
    EXPECT_EQ(log.threshold(), 5);
    EXPECT_TRUE(log.holdsLock());
    // The start must not create the folder it was told to use.
    EXPECT_FALSE(fs::exists(missing));
    EXPECT_TRUE(fs::exists(defaultFolder() / "ZvWBEMServer.log"));
    EXPECT_TRUE(fs::exists(lockFileFor(defaultFolder())));
}

// What was not taken is said in the log's first records, after the
// start-up record, at level Warning.
TEST_F(LogStartup, IgnoredSettingsAreTheFirstRecords) {
    const fs::path missing = root() / "missing";
    // Level 2 is low enough for the start-up record, so its place before the warnings can be
    // checked. The size 00000010 is 16 and far too small.
    writeRegistry(settingsFile(folderValue(missing) + "\"LogLevel\"=dword:00000002\r\n\"LogMaxSize\"=dword:00000010\r\n"));
    {
        CCommonLog log;
        log.LogInit(u"ZvWBEMServer", u"ZvTarnwick.exe");
        log.SetOrigin(u"wmain");
        log.LogWarning(u"later");
    }
    const auto lines = logLines(defaultFolder() / "ZvWBEMServer.log");
    // The start-up record, one warning for each of the two refused values, and the record of the
    // test.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_NE(lines[0].find("[Verbose] ZvTarnwick.exe!CCommonLog::LogInit| A logging interface"), std::string::npos);
    EXPECT_NE(lines[1].find("[Warning] ZvTarnwick.exe!CCommonLog::LogInit| The log setting \"LogFolder\" is ignored: "
                            "the folder " + missing.string() + " does not exist."),
              std::string::npos)
        << lines[1];
    // The folder comes before the size because the warnings follow the order in which the settings
    // are read.
    EXPECT_NE(lines[2].find("[Warning] ZvTarnwick.exe!CCommonLog::LogInit| The log setting \"LogMaxSize\" is ignored: "
                            "16 is outside 524288 to 33554432."),
              std::string::npos)
        << lines[2];
    EXPECT_NE(lines[3].find("later"), std::string::npos);
}

// An existing folder where the log file cannot be made is named too.
TEST_F(LogStartup, FolderWhereTheLogCannotBeOpenedIsNamed) {
    const fs::path folder = root() / "conf";
    fs::create_directory(folder);
    // A folder under the name of the log file: the configured folder passes the check of the
    // settings, and only opening the file fails.
    fs::create_directory(folder / "ZvWBEMServer.log");
    writeRegistry(settingsFile(folderValue(folder)));
    {
        CCommonLog log;
        log.LogInit(u"ZvWBEMServer", u"ZvTarnwick.exe");
    }
    const auto lines = logLines(defaultFolder() / "ZvWBEMServer.log");
    // No level is set, so the default 3 applies. It hides the start-up record and lets the warning
    // through.
    ASSERT_EQ(lines.size(), 1u);
    // The comparison stops at 0x, leaving the error number itself open.
    EXPECT_NE(lines[0].find("[Warning] ZvTarnwick.exe!CCommonLog::LogInit| The log setting \"LogFolder\" is ignored: "
                            "the log file cannot be opened in " + folder.string() + "/, error=0x"),
              std::string::npos)
        << lines[0];
}

// Both the configured and the default folder are missing, so no place is left to try.
TEST_F(LogStartup, NoUsableFolderLeavesTheLogOffAndTouchesNoFile) {
    platform::posix::setDefaultLogFolder(fromUtf8((root() / "no-default").string() + "/"));
    writeRegistry(settingsFile(folderValue(root() / "missing") + "\"LogLevel\"=dword:00000001\r\n"));
    // Taken after the registry file is written, so that file is in both lists and only what the
    // start creates would make a difference.
    const auto before = filesUnder(root());

    CCommonLog log;
    log.LogInit(u"ZvWBEMServer", u"ZvTarnwick.exe");
    // Level 1 was read, but it takes effect only with a start that works.
    EXPECT_EQ(log.threshold(), LOG_LEVEL_OFF);
    EXPECT_TRUE(log.fileBase().empty());
    EXPECT_FALSE(log.holdsLock());
    // A log that is off swallows the record and returns 0, so callers need not ask first.
    EXPECT_EQ(log.LogError(u"lost %d", 1), 0u);
    EXPECT_EQ(filesUnder(root()), before);
}

TEST_F(LogStartup, LockThatCannotBeOpenedGivesTheFallbackAndLeavesTheLogOff) {
    // One way to spoil the lock file and the reason the log must then give. Rows that hand a file
    // to another account need root, because chown does.
    struct Case {
        const char* name;
        bool needsRoot;
        void (*sabotage)(const fs::path& lockFile);
        const char* reason;
    };
    // Each row spoils one property and keeps the others right, so the reason can't come from
    // another check. The foreign file has mode 0600, for example, and the one with the wide mode
    // belongs to the running account.
    const std::vector<Case> cases = {
        {"lock file of another account", true,
         [](const fs::path& file) {
             test::writeFile(file, "");
             ::chmod(file.c_str(), 0600);
             // The row runs only as root, so 65534 is sure to be another account than the running
             // one.
             EXPECT_EQ(::chown(file.c_str(), 65534, 65534), 0);
         },
         "the lock file belongs to another user"},
        {"lock file others can open", false,
         [](const fs::path& file) {
             test::writeFile(file, "");
             ::chmod(file.c_str(), 0644);
         },
         "the lock file may be opened by other users"},
        {"lock file with a second name", false,
         [](const fs::path& file) {
             // The mode is set under the first name, and both names share it. Only the second name
             // is left to object to.
             test::writeFile(file.string() + ".other", "");
             ::chmod((file.string() + ".other").c_str(), 0600);
             fs::create_hard_link(file.string() + ".other", file);
         },
         "the lock file is a hard link"},
        {"lock file through a link", false,
         [](const fs::path& file) {
             test::writeFile(file.string() + ".other", "");
             fs::create_symlink(file.string() + ".other", file);
         },
         "the lock file is a symbolic link"},
        {"a folder at the lock's name", false, [](const fs::path& file) { fs::create_directory(file); },
         "the lock file is not a regular file"},
    };
    // Only the path is fixed here. Each pass makes the folder afresh, and the registry file can
    // name it earlier because it is read only by LogInit.
    const fs::path folder = root() / "conf";
    // A level that would write the start-up record, had the start worked.
    writeRegistry(settingsFile(folderValue(folder) + "\"LogLevel\"=dword:00000001\r\n"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && ::geteuid() != 0)
            continue;
        fs::create_directory(folder);
        c.sabotage(lockFileFor(folder));
        // The fallback name is relative and so points to the working directory, where such a file
        // may already lie. The check is therefore that nothing changed, not that the file is
        // absent.
        const bool strayBefore = fs::exists("ZvCommonLog_MutexError.log");

        CCommonLog log;
        log.LogInit(u"ZvWBEMServer", u"ZvTarnwick.exe");
        EXPECT_EQ(toUtf8(log.fileBase()), "ZvCommonLog_MutexError");
        // The fallback has a size of its own, far below the 524288 that a setting must reach.
        EXPECT_EQ(log.maxSize(), 1024);
        EXPECT_EQ(log.threshold(), LOG_LEVEL_OFF);
        EXPECT_EQ(toUtf8(log.OffReason()), c.reason);
        EXPECT_FALSE(log.holdsLock());
        EXPECT_EQ(log.LogError(u"lost %d", 1), 0u);
        EXPECT_EQ(fs::exists("ZvCommonLog_MutexError.log"), strayBefore);
        // The log file is made before the lock is tried, so it exists but stays empty. For a
        // missing file file_size would throw.
        EXPECT_EQ(fs::file_size(folder / "ZvWBEMServer.log"), 0u);
        // Removes the spoiled lock file too, or the next row could not plant its own.
        fs::remove_all(folder);
    }
}

// Writers of one log share its lock; another folder or log name has another.
TEST_F(LogStartup, TheLockLivesBesideItsLog) {
    const fs::path folder = root() / "conf";
    fs::create_directory(folder);
    writeRegistry(settingsFile(folderValue(folder)));
    CCommonLog first;
    first.LogInit(u"ZvWBEMServer", u"ZvTarnwick.exe");
    CCommonLog second;
    second.LogInit(u"ZvWBEMServer", u"Other.exe");
    CCommonLog otherName;
    otherName.LogInit(u"OtherLog", u"ZvTarnwick.exe");
    // Without a folder setting the next start uses the default. The three logs above have read
    // their settings already and stay in conf.
    writeRegistry(settingsFile(""));
    CCommonLog otherFolder;
    otherFolder.LogInit(u"ZvWBEMServer", u"ZvTarnwick.exe");
    for (const CCommonLog* log : {&first, &second, &otherName, &otherFolder})
        EXPECT_TRUE(log->holdsLock());
    // Each log opens the file for itself, so two logs of one name give two descriptors. The module
    // names differ and play no part in the name of the lock.
    EXPECT_EQ(openCount(folder / "ZvWBEMServer.lock"), 2);
    EXPECT_EQ(openCount(folder / "OtherLog.lock"), 1);
    EXPECT_EQ(openCount(defaultFolder() / "ZvWBEMServer.lock"), 1);
}

// The log file is taken only as the document file is: a regular file with
// one name, of root or of the running account. Otherwise the log is off for
// the run, and says why.
TEST_F(LogStartup, LogFileThatMayNotBeWrittenLeavesTheLogOff) {
    // One thing planted under the name of the log file, and the reason the log must give for
    // refusing it.
    struct Case {
        const char* name;
        bool needsRoot;
        void (*plant)(const fs::path& logFile);
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"a hard link", false,
         [](const fs::path& file) {
             // The text shows later whether anything was written through the second name.
             test::writeFile(file.string() + ".elsewhere", "keep");
             fs::create_hard_link(file.string() + ".elsewhere", file);
         },
         "the log file is a hard link"},
        {"a symbolic link", false,
         [](const fs::path& file) { fs::create_symlink(file.string() + ".elsewhere", file); },
         "the log file is a symbolic link"},
        {"a folder", false, [](const fs::path& file) { fs::create_directory(file); },
         "the log file is not a regular file"},
        {"a pipe", false, [](const fs::path& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); },
         "the log file is not a regular file"},
        {"another user's file", true,
         [](const fs::path& file) {
             test::writeFile(file, "");
             EXPECT_EQ(::chown(file.c_str(), 65534, 65534), 0);
         },
         "the log file belongs to another user"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && ::geteuid() != 0)
            continue;
        // Planted in both folders, so the fallback finds it too.
        const fs::path folder = root() / "conf";
        fs::create_directory(folder);
        writeRegistry(settingsFile(folderValue(folder) + "\"LogLevel\"=dword:00000001\r\n"));
        c.plant(folder / "ZvWBEMServer.log");
        // With only the configured folder spoiled, the log would start in the default one, as an
        // earlier test shows for a folder under that name.
        c.plant(defaultFolder() / "ZvWBEMServer.log");

        CCommonLog log;
        log.LogInit(u"ZvWBEMServer", u"ZvTarnwick.exe");
        EXPECT_EQ(log.threshold(), LOG_LEVEL_OFF);
        EXPECT_EQ(toUtf8(log.OffReason()), c.reason);
        EXPECT_FALSE(log.holdsLock());
        EXPECT_EQ(log.LogError(u"lost %d", 1), 0u);
        // True for the hard link row, where the text must be untouched. The symbolic link points
        // to a file that doesn't exist; had the start created it through the link, it would be
        // found here and not hold "keep".
        if (fs::exists(folder / "ZvWBEMServer.log.elsewhere")) {
            EXPECT_EQ(test::readFile(folder / "ZvWBEMServer.log.elsewhere"), "keep");
        }
        fs::remove_all(folder);
        fs::remove_all(defaultFolder());
        // SetUp makes the default folder once for the whole test, so each row has to put it back
        // for the next.
        fs::create_directory(defaultFolder());
    }
}

// There is no registry file here, so the default folder is the only candidate and its absence is
// the reason given.
TEST_F(LogStartup, MissingFolderIsTheReason) {
    platform::posix::setDefaultLogFolder(fromUtf8((root() / "no-default").string() + "/"));
    CCommonLog log;
    log.LogInit(u"ZvWBEMServer", u"ZvTarnwick.exe");
    EXPECT_EQ(log.threshold(), LOG_LEVEL_OFF);
    EXPECT_EQ(toUtf8(log.OffReason()), "the log folder does not exist");
}

// The start-up record is of level Verbose, so thresholds 1 and 2 let it through and 3 and above
// don't.
TEST_F(LogStartup, LowThresholdsWriteTheStartUpRecordFirst) {
    struct Case {
        std::uint32_t level;
        const char* levelName; // null: no start-up record
    };
    const std::vector<Case> cases = {{1, "Debug"}, {2, "Verbose"}, {3, nullptr}, {5, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        // A folder for each level, so every row starts with an empty log.
        const fs::path folder = root() / ("level" + std::to_string(c.level));
        fs::create_directory(folder);
        // Seven zeros and one digit make the eight digits of a dword, which holds for levels of a
        // single digit.
        writeRegistry(settingsFile(folderValue(folder) + "\"LogLevel\"=dword:0000000" + std::to_string(c.level) +
                                   "\r\n\"LogMaxSize\"=dword:00100000\r\n"));
        CCommonLog log;
        log.SetOrigin(u"before");
        log.LogInit(u"ZvWBEMServer", u"ZvTarnwick.exe");
        // The start-up record names LogInit as its origin, yet the origin set by the caller is in
        // place again afterwards.
        EXPECT_EQ(log.origin(), u"before");
        const auto lines = logLines(folder / "ZvWBEMServer.log");
        if (!c.levelName) {
            EXPECT_TRUE(lines.empty());
            continue;
        }
        ASSERT_EQ(lines.size(), 1u);
        // The tag in brackets is the level of the record and is Verbose in both rows, while Level=
        // names the threshold: Debug for 1, Verbose for 2. The size 00100000 is printed in
        // decimal.
        const std::regex record(R"(\d\d/\d\d/\d{4} \d\d:\d\d:\d\d\.\d{3} \[Verbose\] )"
                                R"(ZvTarnwick\.exe!CCommonLog::LogInit\| A logging interface is initialized )"
                                R"(\(Module="ZvTarnwick\.exe", Level=)" +
                                std::string(c.levelName) + R"(, size=1048576\))");
        EXPECT_TRUE(std::regex_match(lines[0], record)) << lines[0];
    }
}

TEST_F(LogStartup, RestartClosesTheOldLockAndKeepsTheThresholdOnFailure) {
    const fs::path folder = root() / "conf";
    fs::create_directory(folder);
    writeRegistry(settingsFile(folderValue(folder) + "\"LogLevel\"=dword:00000004\r\n"));
    CCommonLog log;
    log.LogInit(u"ZvWBEMServer", u"ZvTarnwick.exe");
    ASSERT_TRUE(log.holdsLock());
    EXPECT_EQ(openCount(lockFileFor(folder)), 1);

    // Takes away both folders for the second start, while the files of the first stay where they
    // are.
    platform::posix::setDefaultLogFolder(fromUtf8((root() / "no-default").string() + "/"));
    writeRegistry(settingsFile(folderValue(root() / "missing") + "\"LogLevel\"=dword:00000001\r\n"));
    log.LogInit(u"ZvWBEMServer", u"ZvTarnwick.exe");
    EXPECT_FALSE(log.holdsLock());
    // The old lock is given up even though the new start fails; keeping it would leave a
    // descriptor open on the earlier lock file.
    EXPECT_EQ(openCount(lockFileFor(folder)), 0);
    // The level of the first start, not the 1 in the new registry file. An object that had never
    // started would be off here.
    EXPECT_EQ(log.threshold(), 4);
    // The earlier file, now without a lock.
    EXPECT_EQ(log.LogWarning(u"still %d", 1), 0u);
    // The first start wrote no record at level 4, so the one line is the warning just logged to
    // the old file.
    EXPECT_EQ(logLines(folder / "ZvWBEMServer.log").size(), 1u);
}

TEST_F(LogStartup, RestartAfterALockFailureWritesTheFallbackFile) {
    const fs::path folder = root() / "conf";
    fs::create_directory(folder);
    writeRegistry(settingsFile(folderValue(folder) + "\"LogLevel\"=dword:00000004\r\n"));
    CCommonLog log;
    log.LogInit(u"ZvWBEMServer", u"ZvTarnwick.exe");
    ASSERT_TRUE(log.holdsLock());

    char saved[PATH_MAX];
    ASSERT_NE(::getcwd(saved, sizeof saved), nullptr);
    // The fallback file is opened by a relative name, so working from the test's folder keeps it
    // out of the directory the run was started in.
    ASSERT_EQ(::chdir(root().c_str()), 0);
    ::chmod(lockFileFor(folder).c_str(), 0644);
    // The lock file made by the first start has just been given mode 0644, so this start refuses
    // it.
    log.LogInit(u"ZvWBEMServer", u"ZvTarnwick.exe");
    EXPECT_FALSE(log.holdsLock());
    // The threshold of the first start survives, which is why the error reaches the fallback file.
    // After a failed first start the log is off and no such file appears.
    EXPECT_EQ(log.threshold(), 4);
    EXPECT_EQ(log.maxSize(), 1024);
    EXPECT_EQ(log.LogError(u"to the fallback %d", 1), 0u);
    const auto lines = logLines(root() / "ZvCommonLog_MutexError.log");
    // Goes back before the number of lines is checked, as a failed ASSERT leaves the test at once
    // and TearDown then deletes this folder.
    ASSERT_EQ(::chdir(saved), 0);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("to the fallback 1"), std::string::npos);
}

TEST_F(LogStartup, DestructionClosesTheLock) {
    writeRegistry(settingsFile("\"LogLevel\"=dword:00000003\r\n"));
    // Worked out before the block because it is needed again once the log is gone.
    const fs::path file = lockFileFor(defaultFolder());
    {
        // This constructor starts the log by itself, so no call of LogInit is needed before the
        // lock is held.
        CCommonLog log(u"ZvWBEMServer", u"ZvTarnwick.exe");
        ASSERT_TRUE(log.holdsLock());
        EXPECT_EQ(openCount(file), 1);
    }
    // The descriptor must go with the object, without a call to close it.
    EXPECT_EQ(openCount(file), 0);
}

} // namespace
} // namespace zv
