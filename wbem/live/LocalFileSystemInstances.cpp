// ZVX_LocalFileSystem: mounted file systems of block-device types.

#include "wbem/live/LiveClassTable.h"

#include <vector>

#include "wbem/live/HostIdentity.h"
#include "wbem/live/LiveFiles.h"
#include "wbem/live/MountTable.h"

namespace zv::wbem::live {

namespace {

// Walks a snapshot of the mount table taken in the constructor, while the space figures are asked
// for row by row in next(). A mount made after opening is therefore not seen, but the sizes are as
// fresh as the row.
class FileSystemCursor final : public InstanceCursor {
public:
    explicit FileSystemCursor(const LiveSources& sources)
        : sources_(sources), host_(readHostIdentity(sources)), mounts_(readLocalMounts(sources)) {}

    bool next(Instance& instance) override {
        if (at_ >= mounts_.size())
            return false;
        // The caller may pass the same instance again. Since fill() leaves some properties out,
        // values of the previous mount would otherwise show through.
        instance.values.clear();
        fill(mounts_[at_++], instance);
        return true;
    }

private:
    void fill(const MountEntry& mount, Instance& instance) const {
        LiveValues<kLocalFileSystemClass> values(instance);
        values.set<u"CSCreationClassName">(CimValue::text(kComputerSystemClass));
        values.set<u"CSName">(CimValue::text(host_.systemName));
        values.set<u"CreationClassName">(CimValue::text(kLocalFileSystemClass));
        values.set<u"Name">(textValue(mount.mountPoint));
        values.set<u"Root">(textValue(mount.mountPoint));
        values.set<u"ReadOnly">(CimValue::boolean(mount.readOnly));
        values.set<u"FileSystemType">(textValue(mount.type));
        values.set<u"DeviceName">(textValue(mount.device));

        platform::FileSystemStats stats;
        // The statistics come last so that a failed call still yields the mount with its names,
        // type and read-only state, only without sizes.
        if (sources_.machine.fileSystemStats == nullptr || !sources_.machine.fileSystemStats(mount.mountPoint, stats))
            return;
        values.set<u"BlockSize">(CimValue::unsignedInteger(stats.blockSize));
        // Block counts are in units of the fragment size, not of BlockSize: 1000 blocks with
        // fragments of 4096 give 4096000 bytes.
        values.set<u"FileSystemSize">(CimValue::unsignedInteger(stats.totalBlocks * stats.fragmentSize));
        values.set<u"AvailableSpace">(CimValue::unsignedInteger(stats.availableBlocks * stats.fragmentSize));
        // A zero limit is left out rather than published. The file count below is a difference of
        // unsigned numbers, so it needs free <= total: 100 total and 40 free give 60, while the
        // reverse would wrap.
        if (stats.maxNameLength != 0)
            values.set<u"MaxFileNameLength">(CimValue::unsignedInteger(stats.maxNameLength));
        // Some file systems (FAT) keep no file count.
        if (stats.totalFiles != 0 && stats.freeFiles <= stats.totalFiles)
            values.set<u"NumberOfFiles">(CimValue::unsignedInteger(stats.totalFiles - stats.freeFiles));
    }

    LiveSources sources_;
    HostIdentity host_;
    std::vector<MountEntry> mounts_;
    std::size_t at_ = 0;
};

} // namespace

std::unique_ptr<InstanceCursor> openLocalFileSystems(const LiveSources& sources) {
    return std::make_unique<FileSystemCursor>(sources);
}

} // namespace zv::wbem::live
