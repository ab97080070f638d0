// ZVX_SoftwareIdentity: installed packages of the dpkg status database,
// read one paragraph at a time.

#include "wbem/live/LiveClassTable.h"

#include <string>
#include <vector>

#include "wbem/live/DpkgStatus.h"
#include "wbem/live/LiveFiles.h"
#include "wbem/live/ParagraphReader.h"

namespace zv::wbem::live {

namespace {

// Walks the status file from front to back, one package per instance. The position in reader_ is
// all that is kept between calls, so a cursor cannot be rewound; a new walk needs a new cursor.
class PackageCursor final : public InstanceCursor {
public:
    explicit PackageCursor(const LiveSources& sources) : reader_(sources.dpkg / "status") {}

    bool next(Instance& instance) override {
        std::vector<std::string> lines;
        DpkgPackage package;
        while (reader_.next(lines)) {
            // Unparsable paragraphs and packages without installed files are passed over within
            // the same call, so false means the end of the file, not a skipped package.
            if (!parseDpkgParagraph(lines, package) || !hasInstalledFiles(package))
                continue;
            instance.values.clear();
            fill(package, instance);
            return true;
        }
        return false;
    }

private:
    static void fill(const DpkgPackage& package, Instance& instance) {
        LiveValues<kSoftwareIdentityClass> values(instance);
        // A package name exists once per architecture (multiarch).
        std::string id = "ZVX:" + package.name;
        // The suffix keeps IDs distinct: "ZVX:libc6:amd64" and "ZVX:libc6:i386" can both be
        // reported. Without an architecture the ID ends after the name.
        if (package.architecture)
            id += ":" + *package.architecture;
        values.set<u"InstanceID">(textValue(id));
        values.set<u"Caption">(textOrNull(package.synopsis));
        values.set<u"Description">(textOrNull(package.description));
        values.set<u"ElementName">(textValue(package.name));
        values.set<u"Name">(textValue(package.name));
        values.set<u"VersionString">(textOrNull(package.version));
        values.set<u"Manufacturer">(textOrNull(package.maintainer));
        values.set<u"IsEntity">(CimValue::boolean(true));
        values.set<u"Architecture">(textOrNull(package.architecture));
        values.set<u"Section">(textOrNull(package.section));
        values.set<u"PackageState">(textValue(package.state));
        // A size that is missing or not a number becomes null below, so it cannot be mistaken for
        // a size of 0.
        const std::optional<std::uint64_t> kib =
            package.installedSizeKiB ? parseUnsigned(*package.installedSizeKiB) : std::nullopt;
        // Converts KiB to bytes: 12 gives 12288.
        values.set<u"InstalledSize">(kib ? CimValue::unsignedInteger(*kib * 1024u) : CimValue::null());
    }

    ParagraphReader reader_;
};

} // namespace

std::unique_ptr<InstanceCursor> openSoftwareIdentities(const LiveSources& sources) {
    return std::make_unique<PackageCursor>(sources);
}

} // namespace zv::wbem::live
