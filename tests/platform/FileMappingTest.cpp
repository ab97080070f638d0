/*
 * Takes FileMapping through its steps, which build on each other: open, createMapping, mapView,
 * then data until close. The refusals are checked at the step where they occur, on one object that
 * is opened again after each failure.
 */
#include "platform/FileMapping.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/DeliveryFiles.h"
#include "support/Files.h"

namespace zv::platform {
namespace {

TEST(FileMapping, MapsTheWholeFile) {
    test::ScratchFolder folder;
    // The count of 16 takes in the 15 characters written and the literal's own ending zero, so the
    // file has a zero byte in the middle and one at its end.
    const std::string bytes = std::string("\xEF\xBB\xBF<CIM>\r\n\0tail", 16);
    test::writeBytes(folder.path() / "doc", bytes);
    FileMapping file;
    ASSERT_EQ(file.open(folder.wide("doc")), 0u);
    EXPECT_EQ(file.size(), bytes.size());
    ASSERT_EQ(file.createMapping(), 0u);
    ASSERT_EQ(file.mapView(), 0u);
    ASSERT_NE(file.data(), nullptr);
    EXPECT_EQ(std::memcmp(file.data(), bytes.data(), bytes.size()), 0);
    file.close();
    EXPECT_EQ(file.data(), nullptr);
}

TEST(FileMapping, RefusesWhatCannotBeMapped) {
    test::ScratchFolder folder;
    FileMapping file;
    EXPECT_EQ(file.open(folder.wide("missing")), static_cast<std::uint32_t>(ENOENT));

    test::writeBytes(folder.path() / "empty", "");
    // An empty file opens, but a mapping of length zero is not possible, so the error comes one
    // step later.
    ASSERT_EQ(file.open(folder.wide("empty")), 0u);
    EXPECT_NE(file.createMapping(), 0u);
    EXPECT_NE(file.mapView(), 0u);

    ASSERT_EQ(file.open(folder.wide("")), 0u); // the folder itself
    EXPECT_NE(file.createMapping(), 0u);

    test::writeBytes(folder.path() / "target", "secret");
    std::filesystem::create_symlink(folder.path() / "target", folder.path() / "link");
    // The link itself is refused with ELOOP, although its target is an ordinary file.
    EXPECT_EQ(file.open(folder.wide("link")), static_cast<std::uint32_t>(ELOOP));
}

} // namespace
} // namespace zv::platform
