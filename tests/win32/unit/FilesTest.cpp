// Files, mapping and the document stream on Windows' own calls.

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "document/DocumentStream.h"
#include "platform/File.h"
#include "platform/NewFile.h"
#include "platform/FileMapping.h"
#include "platform/TextFile.h"
#include "support/Files.h"
#include "support/TempFolder.h"

namespace zv::platform {
namespace {

TEST(WindowsFiles, SharedFileAppendsAndIsSharedWithAnotherOpen) {
    test::TempFolder folder;
    SharedFile first;
    SharedFile second;
    ASSERT_EQ(first.open(folder.wide("log")), 0u);
    ASSERT_EQ(second.open(folder.wide("log")), 0u) << "shared for reading and writing";
    ASSERT_EQ(first.write("abc", 3), 0u);
    // The seek comes after the first write and so lands at offset 3. Done earlier, it would have
    // found an empty file.
    ASSERT_EQ(second.seekToEnd(), 0u);
    ASSERT_EQ(second.write("de", 2), 0u);
    std::int64_t size = 0;
    // The size is asked through the first handle and includes the two bytes written through the
    // second.
    ASSERT_EQ(first.size(size), 0u);
    EXPECT_EQ(size, 5);
    first.close();
    second.close();
    EXPECT_EQ(test::readBytes(folder.file("log")), "abcde");
}

TEST(WindowsFiles, MovesAndDeletesWithTheSystemsErrors) {
    test::TempFolder folder;
    test::writeBytes(folder.file("a"), "A");
    test::writeBytes(folder.file("b"), "B");
    // The refused move must leave both files alone, as the next step still needs "a" to move over
    // "b".
    EXPECT_EQ(moveFileNoReplace(folder.wide("a"), folder.wide("b")), static_cast<std::uint32_t>(ERROR_ALREADY_EXISTS));
    ASSERT_EQ(moveFileReplace(folder.wide("a"), folder.wide("b")), 0u);
    EXPECT_EQ(test::readBytes(folder.file("b")), "A");
    EXPECT_FALSE(std::filesystem::exists(folder.file("a")));
    ASSERT_EQ(moveFileNoReplace(folder.wide("b"), folder.wide("c")), 0u);
    EXPECT_EQ(deleteFile(folder.wide("c")), 0u);
    // The first delete removed the file, so the second meets a missing name.
    EXPECT_EQ(deleteFile(folder.wide("c")), static_cast<std::uint32_t>(ERROR_FILE_NOT_FOUND));
}

// The move between volumes: a whole copy renamed over the target, the
// source gone; on failure the target and the source as they were.
TEST(WindowsFiles, CopyReplaceIsWholeOrNothing) {
    test::TempFolder folder;
    test::writeBytes(folder.file("doc"), std::string(200000, 'd'));
    test::writeBytes(folder.file("target"), "old");
    ASSERT_EQ(copyFileReplace(folder.wide("doc"), folder.wide("target")), 0u);
    EXPECT_EQ(test::readBytes(folder.file("target")), std::string(200000, 'd'));
    EXPECT_FALSE(std::filesystem::exists(folder.file("doc")));
    std::uint64_t bytes = 0;
    ASSERT_EQ(fileSize(folder.wide("target"), bytes), 0u);
    EXPECT_EQ(bytes, 200000u);

    test::writeBytes(folder.file("doc"), "new");
    // The target's folder doesn't exist, so the copy has nowhere to go and the source must
    // survive.
    EXPECT_NE(copyFileReplace(folder.wide("doc"), folder.wide("missing/target")), 0u);
    EXPECT_EQ(test::readBytes(folder.file("doc")), "new");
    std::size_t names = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.path()))
        ++names;
    // Only "doc" and "target" may be there; a leftover part file would make it three.
    EXPECT_EQ(names, 2u) << "no part file left";
    // Without replacing: a taken name stays as it was, and so does the source.
    EXPECT_TRUE(alreadyExists(copyFileNoReplace(folder.wide("doc"), folder.wide("target"))));
    EXPECT_EQ(test::readBytes(folder.file("target")), std::string(200000, 'd'));
    EXPECT_EQ(test::readBytes(folder.file("doc")), "new");
    // Counted again after the refused copy and before "free" adds a third name.
    names = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.path()))
        ++names;
    EXPECT_EQ(names, 2u) << "no part file left";
    ASSERT_EQ(copyFileNoReplace(folder.wide("doc"), folder.wide("free")), 0u);
    EXPECT_EQ(test::readBytes(folder.file("free")), "new");
    // This is the error Windows gives for a rename across volumes; a denied access must not be
    // taken for it.
    EXPECT_TRUE(isOtherFileSystem(ERROR_NOT_SAME_DEVICE));
    EXPECT_FALSE(isOtherFileSystem(ERROR_ACCESS_DENIED));
    // The drive letter is skipped, since it depends on where the temporary folder lies.
    EXPECT_EQ(fileSystemOf(folder.wide("doc")).substr(1, 3), u":\\ ");
}

TEST(WindowsFileMapping, MapsTheWholeFileAndRefusesAnEmptyOne) {
    test::TempFolder folder;
    // The literal spells out 15 bytes, and the length 16 takes in its terminator as well. The file
    // thus has a null in the middle and one at its end, and both must be mapped.
    const std::string bytes("\xEF\xBB\xBF<CIM>\r\n\0tail", 16);
    test::writeBytes(folder.file("doc"), bytes);
    FileMapping file;
    ASSERT_EQ(file.open(folder.wide("doc")), 0u);
    EXPECT_EQ(file.size(), bytes.size());
    // Opened without sharing: nobody else may write it meanwhile.
    const HANDLE other = ::CreateFileW(std::filesystem::path(folder.file("doc")).c_str(), GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(other, INVALID_HANDLE_VALUE);
    if (other != INVALID_HANDLE_VALUE)
        ::CloseHandle(other);
    ASSERT_EQ(file.createMapping(), 0u);
    ASSERT_EQ(file.mapView(), 0u);
    EXPECT_EQ(std::memcmp(file.data(), bytes.data(), bytes.size()), 0);
    file.close();
    // After closing, the pointer must be null and not point at the view that is gone.
    EXPECT_EQ(file.data(), nullptr);

    EXPECT_EQ(file.open(folder.wide("missing")), static_cast<std::uint32_t>(ERROR_FILE_NOT_FOUND));
    test::writeBytes(folder.file("empty"), "");
    // An empty file opens, but Windows can't create a mapping of zero length. Asking for the view
    // after that must fail as well.
    ASSERT_EQ(file.open(folder.wide("empty")), 0u);
    EXPECT_NE(file.createMapping(), 0u);
    EXPECT_NE(file.mapView(), 0u);
}

TEST(WindowsDocumentFile, WritesTheBytesOfLinuxAndRefusesAnExistingFile) {
    test::TempFolder folder;
    DocumentStream doc;
    ASSERT_EQ(doc.open(folder.wide("doc.xml")), 0u);
    doc.write(u"<a>\n");
    // These characters take two, three and four bytes in UTF-8, and the last is a surrogate pair
    // in UTF-16.
    doc.write(u"\u00e9\u4e2d\U0001F600\n");
    // Half a surrogate pair has no UTF-8 form. With nothing after it, it must come out as U+FFFD,
    // the bytes EF BF BD, by the time of the close.
    std::u16string lone(1, char16_t(0xD800));
    doc.write(lone);
    EXPECT_EQ(doc.close(), 0u);
    // The stream puts the byte order mark in front and turns each line feed into CR LF.
    EXPECT_EQ(test::readBytes(folder.file("doc.xml")),
              "\xEF\xBB\xBF<a>\r\n\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80\r\n\xEF\xBF\xBD");
    // Whatever is at the name already, the document of an earlier run too,
    // stays as it is.
    test::writeBytes(folder.file("old.xml"), std::string(100, 'x'));
    // The same object is opened again after its close, and the refused open must leave it closed.
    EXPECT_EQ(doc.open(folder.wide("old.xml")), static_cast<std::uint32_t>(ERROR_FILE_EXISTS));
    EXPECT_FALSE(doc.isOpen());
    EXPECT_EQ(test::readBytes(folder.file("old.xml")), std::string(100, 'x'));
    EXPECT_EQ(doc.open(folder.wide("no-such-folder/doc.xml")), static_cast<std::uint32_t>(ERROR_PATH_NOT_FOUND));
}

// Larger than the buffers together: the writing thread takes them in turn.
TEST(WindowsDocumentFile, ALargeDocumentArrivesWhole) {
    test::TempFolder folder;
    DocumentStream doc;
    ASSERT_EQ(doc.open(folder.wide("big.xml")), 0u);
    std::string expected = "\xEF\xBB\xBF";
    std::u16string line;
    // Each line is 18 bytes in the file, 7 + 1 + 8 and CR LF, so 200000 lines and the mark make
    // 3600003 bytes. The changing letter shows up lines that are lost or out of order.
    for (int i = 0; i < 200000; ++i) {
        line = u"<VALUE>" + std::u16string(1, static_cast<char16_t>(u'a' + i % 26)) + u"</VALUE>\n";
        doc.write(line);
        expected += "<VALUE>" + std::string(1, static_cast<char>('a' + i % 26)) + "</VALUE>\r\n";
    }
    EXPECT_EQ(doc.close(), 0u);
    EXPECT_EQ(test::readBytes(folder.file("big.xml")), expected);
}

// A device would never end, a folder is no text.
TEST(WindowsTextFile, OnlyFilesOnADiskAreRead) {
    test::TempFolder folder;
    // The null device, the console's input and the temporary folder itself.
    for (const std::u16string& path : {std::u16string(u"NUL"), std::u16string(u"CONIN$"), folder.wide("")}) {
        TextFileReader reader;
        EXPECT_NE(reader.open(path), 0u);
        std::u16string piece;
        // Reading after a refused open must simply report that there is nothing.
        EXPECT_FALSE(reader.readPiece(piece));
    }
}

TEST(WindowsSharedFile, RefusesAFolderAndASecondNameOfTheFile) {
    test::TempFolder folder;
    SharedFile file;
    EXPECT_NE(file.open(folder.wide("")), 0u);
    test::writeBytes(folder.file("log"), "x");
    // A hard link gives the file a second name, so a write through one name would change what the
    // other shows. Both names are refused.
    ASSERT_TRUE(::CreateHardLinkW(std::filesystem::path(folder.file("second")).c_str(),
                                  std::filesystem::path(folder.file("log")).c_str(), nullptr));
    EXPECT_EQ(file.open(folder.wide("log")), kFileHasLinks);
    EXPECT_EQ(inspectSharedFile(folder.wide("second")), kFileHasLinks);
    // A name that doesn't exist yet is no error, as the log may still be created there.
    EXPECT_EQ(inspectSharedFile(folder.wide("none")), 0u);
    EXPECT_TRUE(isAbsolutePath(u"C:\\logs"));
    EXPECT_TRUE(isAbsolutePath(u"\\\\server\\share"));
    EXPECT_FALSE(isAbsolutePath(u"logs\\x"));
    // A drive letter without a backslash is relative to the current folder of that drive.
    EXPECT_FALSE(isAbsolutePath(u"C:logs"));
    EXPECT_TRUE(isExistingFolder(folder.wide("")));
    EXPECT_FALSE(isExistingFolder(folder.wide("log")));
}

} // namespace
} // namespace zv::platform
