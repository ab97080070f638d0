/*
 * Lists the local mounts as instances, one for each entry that readLocalMounts() returns. open()
 * makes a cursor that reads the host identity and the mount table at once, then hands out one
 * mount per next() until the index reaches the end. Only the space figures are queried while
 * walking, through the replaceable machine call. Each cursor has its own sources, table and
 * position, so several can be open together.
 */
#include "wbem/live/LocalFileSystemProvider.h"

#include <vector>

#include "wbem/live/HostIdentity.h"
#include "wbem/live/LiveClassNames.h"
#include "wbem/live/LiveFiles.h"
#include "wbem/live/MountTable.h"

namespace zv::wbem::live {

namespace {

class FileSystemCursor final : public InstanceCursor {
public:
    explicit FileSystemCursor(const LiveSources& sources)
        : sources_(sources), host_(readHostIdentity(sources)), mounts_(readLocalMounts(sources)) {}

    bool next(Instance& instance) override {
        if (at_ >= mounts_.size())
            return false;
        // Needed before each fill(), which skips properties it has no value for; a reused instance
        // would keep those of the mount before.
        instance.values.clear();
        fill(mounts_[at_++], instance);
        return true;
    }

private:
    void fill(const MountEntry& mount, Instance& instance) const {
        instance.set(u"CSCreationClassName", CimValue::text(kComputerSystemClass));
        instance.set(u"CSName", CimValue::text(host_.systemName));
        instance.set(u"CreationClassName", CimValue::text(kLocalFileSystemClass));
        instance.set(u"Name", textValue(mount.mountPoint));
        instance.set(u"Root", textValue(mount.mountPoint));
        instance.set(u"ReadOnly", CimValue::boolean(mount.readOnly));
        instance.set(u"FileSystemType", textValue(mount.type));
        instance.set(u"DeviceName", textValue(mount.device));

        platform::FileSystemStats stats;
        // With no statistics call, or when it fails for this mount point, the row ends here and is
        // still returned by next() with what was set above.
        if (sources_.machine.fileSystemStats == nullptr || !sources_.machine.fileSystemStats(mount.mountPoint, stats))
            return;
        instance.set(u"BlockSize", CimValue::unsignedInteger(stats.blockSize));
        // Both sizes multiply by fragmentSize because the counts are in fragments; BlockSize is
        // published as it is and is not a factor here.
        instance.set(u"FileSystemSize", CimValue::unsignedInteger(stats.totalBlocks * stats.fragmentSize));
        instance.set(u"AvailableSpace", CimValue::unsignedInteger(stats.availableBlocks * stats.fragmentSize));
        // Zero means no known limit and sets nothing.
        if (stats.maxNameLength != 0)
            instance.set(u"MaxFileNameLength", CimValue::unsignedInteger(stats.maxNameLength));
        // Some file systems (FAT) keep no file count.
        if (stats.totalFiles != 0 && stats.freeFiles <= stats.totalFiles)
            instance.set(u"NumberOfFiles", CimValue::unsignedInteger(stats.totalFiles - stats.freeFiles));
    }

    // A copy, so the cursor does not depend on the provider staying alive.
    LiveSources sources_;
    HostIdentity host_;
    std::vector<MountEntry> mounts_;
    std::size_t at_ = 0;
};

} // namespace

std::unique_ptr<InstanceCursor> LocalFileSystemProvider::open() {
    return std::make_unique<FileSystemCursor>(sources_);
}

} // namespace zv::wbem::live
