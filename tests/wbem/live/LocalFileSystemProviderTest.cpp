/*
 * Checks how the text of proc/mounts becomes file system instances. Lines are unescaped, mounts
 * without a block device are dropped, a later mount on the same point hides the earlier one, and
 * the remaining entries are joined with size figures from the fixture's sources. Some tests go
 * through the provider and compare whole instances, others call the mount reader or the unescaping
 * directly. A fixture tree stands in for the root directory, so paths are written without a
 * leading slash.
 */
#include <gtest/gtest.h>

#include "LiveFixture.h"
#include "LiveModelCheck.h"
#include "wbem/live/LiveClassTable.h"
#include "wbem/live/MountTable.h"

namespace zv::test {
using namespace zv::wbem;
using namespace zv::wbem::live;
namespace {

using Values = std::map<std::string, std::string>;

// Three of the eight lines should survive: /, /mnt/my disk and /home. proc, tmpfs and nfs4 have no
// local block device, and /dev/sdc1 on /hidden is covered by the tmpfs mounted there after it.
const char kMounts[] = "/dev/sda1 / ext4 rw,relatime 0 0\n"
                       "proc /proc proc rw,nosuid,nodev,noexec 0 0\n"
                       "tmpfs /run tmpfs rw,nosuid 0 0\n"
                       "/dev/sdb1 /mnt/my\\040disk vfat ro,noatime 0 0\n"
                       "/dev/sdc1 /hidden ext4 rw 0 0\n"
                       "tmpfs /hidden tmpfs rw 0 0\n"
                       "/dev/sda2 /home xfs rw,relatime 0 0\n"
                       "server:/export /net nfs4 rw 0 0\n";

// Types marked nodev need no block device. An empty first column, as for ext4, vfat and xfs, marks
// the types that count as local here.
const char kFileSystems[] = "nodev\tsysfs\nnodev\tproc\nnodev\ttmpfs\nnodev\tnfs4\n\text4\n\tvfat\n\txfs\n";

TEST(LocalFileSystemProvider, BlockDeviceMountsWithTheirFigures) {
    FixtureTree tree;
    tree.write("proc/mounts", kMounts);
    tree.write("proc/filesystems", kFileSystems);
    LiveProvider provider(tree.sources(), openLocalFileSystems);
    const std::vector<Instance> all = enumerate(provider);
    ASSERT_EQ(all.size(), 3u);
    const Values common = {{"CSCreationClassName", "t:ZVX_ComputerSystem"},
                           {"CSName", "t:fixhost"},
                           {"CreationClassName", "t:ZVX_LocalFileSystem"}};
    Values root = common;
    // The sizes are bytes: 4096000 is 1000 blocks of 4096, and 1024000 is 250 such blocks.
    root.insert({{"Name", "t:/"},
                 {"Root", "t:/"},
                 {"ReadOnly", "b:false"},
                 {"FileSystemType", "t:ext4"},
                 {"DeviceName", "t:/dev/sda1"},
                 {"BlockSize", "u:4096"},
                 {"FileSystemSize", "u:4096000"},
                 {"AvailableSpace", "u:1024000"},
                 {"MaxFileNameLength", "u:255"},
                 {"NumberOfFiles", "u:400"}});
    Values usb = common;
    // The \040 of the mount line has become a space, and the ro option gives ReadOnly.
    // NumberOfFiles is expected to stay null for this mount.
    usb.insert({{"Name", "t:/mnt/my disk"},
                {"Root", "t:/mnt/my disk"},
                {"ReadOnly", "b:true"},
                {"FileSystemType", "t:vfat"},
                {"DeviceName", "t:/dev/sdb1"},
                {"BlockSize", "u:32768"},
                {"FileSystemSize", "u:1048576"},
                {"AvailableSpace", "u:524288"},
                {"MaxFileNameLength", "u:255"}});
    // statvfs fails for /home: its figures stay null.
    Values home = common;
    home.insert({{"Name", "t:/home"},
                 {"Root", "t:/home"},
                 {"ReadOnly", "b:false"},
                 {"FileSystemType", "t:xfs"},
                 {"DeviceName", "t:/dev/sda2"}});
    EXPECT_EQ(described(all[0]), root);
    EXPECT_EQ(described(all[1]), usb);
    EXPECT_EQ(described(all[2]), home);
    for (const Instance& fs : all)
        EXPECT_EQ(modelMismatch(u"ZVX_LocalFileSystem", fs), "");
}

TEST(LocalFileSystemProvider, WithoutTheFileSystemListDeviceNamesDecide) {
    FixtureTree tree;
    tree.write("proc/mounts", kMounts);
    std::vector<std::string> names;
    for (const MountEntry& m : readLocalMounts(tree.sources()))
        names.push_back(m.mountPoint);
    // With no list of types, a device under /dev/ counts as local, which drops proc, tmpfs and
    // server:/export. /hidden is still left out, because the tmpfs line replaced its /dev/sdc1
    // entry.
    EXPECT_EQ(names, (std::vector<std::string>{"/", "/mnt/my disk", "/home"}));
}

TEST(LocalFileSystemProvider, LaterMountOfTheSamePointReplacesTheEarlier) {
    FixtureTree tree;
    tree.write("proc/mounts", "/dev/sda1 /data ext4 rw 0 0\n/dev/sdb1 /data xfs ro 0 0\n");
    tree.write("proc/filesystems", kFileSystems);
    const std::vector<MountEntry> mounts = readLocalMounts(tree.sources());
    ASSERT_EQ(mounts.size(), 1u);
    EXPECT_EQ(mounts[0].device, "/dev/sdb1");
    EXPECT_TRUE(mounts[0].readOnly);
}

TEST(MountTable, OctalEscapesAreUndone) {
    // The three digits are octal: 040 is 32, a space; 011 is 9, a tab; 134 is 92, a backslash. In
    // the second case 9 is no octal digit, so the backslash stays as it is.
    EXPECT_EQ(unescapeMountField("/a\\040b\\011c\\134d"), "/a b\tc\\d");
    EXPECT_EQ(unescapeMountField("/plain\\9"), "/plain\\9");
}

} // namespace
} // namespace zv::test
