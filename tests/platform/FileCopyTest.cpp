/*
 * Tests moving a document to its target by copying: the target gets the full content, the source
 * goes away, and a failure leaves both folders as they were. The tests count the entries of the
 * folder afterwards, which would reveal a temporary file left behind. The last tests cover the
 * choice between a rename and a copy, and the text that names a file system.
 */
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/File.h"
#include "platform/NewFile.h"
#include "support/Files.h"
#include "support/TempFolder.h"
#include "text/Utf.h"

namespace zv::platform {
namespace {

namespace fs = std::filesystem;

std::size_t entriesIn(const std::string& folder) {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder))
        ++n;
    return n;
}

TEST(FileCopy, ReplacesTheTargetAndRemovesTheSource) {
    test::TempFolder folder;
    // The first 11 bytes end in a zero byte, so a copy that stopped at a terminator would lose the
    // 3 MiB that follow.
    const std::string document = std::string("\xEF\xBB\xBF<CIM>\r\n\0", 11) + std::string(3 << 20, 'd');
    test::writeBytes(folder.file("doc"), document);
    test::writeBytes(folder.file("target.xml"), "an older and different document");
    ASSERT_EQ(copyFileReplace(folder.wide("doc"), folder.wide("target.xml")), 0u);
    // Compared inside EXPECT_TRUE so that a failure does not print megabytes of text.
    EXPECT_TRUE(test::readBytes(folder.file("target.xml")) == document);
    EXPECT_FALSE(fs::exists(folder.file("doc")));
    EXPECT_EQ(entriesIn(folder.path()), 1u) << "no part file is left";
    // The target is readable and writable by its owner alone.
    EXPECT_EQ(fs::status(folder.file("target.xml")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

TEST(FileCopy, FailureLeavesSourceAndTargetFolderAsTheyWere) {
    test::TempFolder folder;
    test::writeBytes(folder.file("doc"), "the document");
    // The one entry counted at the end is "doc": neither failure may create the missing folder, a
    // target or a partial copy.
    EXPECT_EQ(copyFileReplace(folder.wide("doc"), folder.wide("missing/target.xml")),
              static_cast<std::uint32_t>(ENOENT));
    EXPECT_EQ(copyFileReplace(folder.wide("gone"), folder.wide("target.xml")), static_cast<std::uint32_t>(ENOENT));
    EXPECT_EQ(test::readBytes(folder.file("doc")), "the document");
    EXPECT_EQ(entriesIn(folder.path()), 1u);
}

TEST(FileCopy, WithoutReplacingATakenNameFailsAndLeavesEverything) {
    test::TempFolder folder;
    test::writeBytes(folder.file("doc"), "the document");
    test::writeBytes(folder.file("target.xml"), "an older document");
    EXPECT_TRUE(alreadyExists(copyFileNoReplace(folder.wide("doc"), folder.wide("target.xml"))));
    EXPECT_EQ(test::readBytes(folder.file("target.xml")), "an older document");
    EXPECT_EQ(test::readBytes(folder.file("doc")), "the document");
    EXPECT_EQ(entriesIn(folder.path()), 2u) << "no part file is left";
    ASSERT_EQ(copyFileNoReplace(folder.wide("doc"), folder.wide("free.xml")), 0u);
    EXPECT_EQ(test::readBytes(folder.file("free.xml")), "the document");
    EXPECT_FALSE(fs::exists(folder.file("doc")));
}

TEST(FileCopy, OnlyACrossDeviceMoveCallsForTheCopy) {
    test::TempFolder folder;
    test::writeBytes(folder.file("doc"), "x");
    // A missing folder is an ordinary error that a copy would not cure. This move fails, so "doc"
    // is still there for the next one, where /proc is a mount of its own and a rename cannot reach
    // it.
    EXPECT_FALSE(isOtherFileSystem(moveFileReplace(folder.wide("doc"), folder.wide("missing/doc"))));
    EXPECT_TRUE(isOtherFileSystem(moveFileReplace(folder.wide("doc"), u"/proc/doc")));
}

TEST(FileSystemOf, NamesTheMountPointAndType) {
    EXPECT_EQ(fileSystemOf(u"/proc/self/status"), u"/proc (proc)");
    EXPECT_EQ(fileSystemOf(u"/proc/not-there-yet"), u"/proc (proc)") << "a name not yet there: its folder";
    // Here the folder is missing as well, so there is nothing to look up.
    EXPECT_EQ(fileSystemOf(u"/no-such-folder/x"), u"unknown");
}

} // namespace
} // namespace zv::platform
