/*
 * Lists the installed packages of the dpkg status file as instances. open() hands out a cursor
 * with its own file stream, so several cursors can walk the file independently. Each next() reads
 * paragraphs until one describes a package with installed files, then fills the instance from it.
 * A status file that cannot be opened looks like one without packages: the first next() returns
 * false.
 */
#include "wbem/live/SoftwareIdentityProvider.h"

#include <string>
#include <vector>

#include "wbem/live/DpkgStatus.h"
#include "wbem/live/LiveFiles.h"
#include "wbem/live/ParagraphReader.h"

namespace zv::wbem::live {

namespace {

class PackageCursor final : public InstanceCursor {
public:
    explicit PackageCursor(const LiveSources& sources) : reader_(sources.dpkg / "status") {}

    bool next(Instance& instance) override {
        std::vector<std::string> lines;
        DpkgPackage package;
        while (reader_.next(lines)) {
            if (!parseDpkgParagraph(lines, package) || !hasInstalledFiles(package))
                continue;
            // Done only for a package that will be reported, so skipped paragraphs and the end of
            // the file leave the instance untouched.
            instance.values.clear();
            fill(package, instance);
            return true;
        }
        return false;
    }

private:
    static void fill(const DpkgPackage& package, Instance& instance) {
        // A package name exists once per architecture (multiarch).
        std::string id = "ZVX:" + package.name;
        // The architecture is part of the identity, so the same package installed for amd64 and
        // i386 yields two different IDs.
        if (package.architecture)
            id += ":" + *package.architecture;
        instance.set(u"InstanceID", textValue(id));
        instance.set(u"Caption", textOrNull(package.synopsis));
        instance.set(u"Description", textOrNull(package.description));
        instance.set(u"ElementName", textValue(package.name));
        instance.set(u"Name", textValue(package.name));
        instance.set(u"VersionString", textOrNull(package.version));
        instance.set(u"Manufacturer", textOrNull(package.maintainer));
        instance.set(u"IsEntity", CimValue::boolean(true));
        instance.set(u"Architecture", textOrNull(package.architecture));
        instance.set(u"Section", textOrNull(package.section));
        instance.set(u"PackageState", textValue(package.state));
        const std::optional<std::uint64_t> kib =
            package.installedSizeKiB ? parseUnsigned(*package.installedSizeKiB) : std::nullopt;
        // The status file gives KiB and the property holds bytes, so "2048" becomes 2097152. A
        // missing or unparsable size is reported as null.
        instance.set(u"InstalledSize", kib ? CimValue::unsignedInteger(*kib * 1024u) : CimValue::null());
    }

    ParagraphReader reader_;
};

} // namespace

std::unique_ptr<InstanceCursor> SoftwareIdentityProvider::open() {
    return std::make_unique<PackageCursor>(sources_);
}

} // namespace zv::wbem::live
