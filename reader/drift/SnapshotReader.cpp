/*
 * Turns a document file or a kept delivery into a run of instances for a sink, and fills in the
 * snapshot's host, machine ID and time on the way. A source is first described, then read. Both
 * kinds of source feed their bytes to one parser, whose callback learns the host and clock from an
 * instance before the sink gets it. The sink may have taken many instances before a read turns out
 * Incomplete or Unreadable, so what it gathered counts only after Read.
 */
#include "reader/drift/SnapshotReader.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "document/DocumentHost.h"
#include "platform/System.h"
#include "reader/common/Shown.h"
#include "reader/source/DeliveryText.h"
#include "reader/source/DocumentTime.h"
#include "reader/source/SnapshotLimits.h"
#include "text/Utf.h"
#include "reader/common/Say.h"

namespace zv::reader::drift {

namespace {

constexpr std::size_t kChunk = 1 << 20;

struct CloseFile {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, CloseFile>;

std::string systemProblem(int error) {
    return platform::errorText(static_cast<std::uint32_t>(error)) + ", error " + std::to_string(error);
}

// The time a document's name gives, on the host's clock with its offset;
// empty for a name that gives none. `name` may be a path.
std::string timeOfName(std::u16string_view name, const DocumentZone& zone) {
    // Both kinds of slash are looked for, whatever the platform, because a document may have been
    // named on another system than the one reading it.
    const std::size_t slash = name.find_last_of(u"/\\");
    if (slash != std::u16string_view::npos)
        name.remove_prefix(slash + 1);
    platform::LocalTime time;
    if (!documentTime(name, time))
        return {};
    const DocumentMoment moment = documentMoment(time, zone.minutes());
    return offsetTime(moment.microseconds, moment.offsetMinutes);
}

// The host and its clock come with the document, learnt as its instances
// pass.
void learn(SnapshotSource& source, document::DocumentHost& host, DocumentZone& zone,
           const document::ParsedInstance& i) {
    // The first host name found stands until the computer system gives one, which replaces it and
    // ends the search. A delivery starts with hostFromSystem set, so its host and machine ID stay
    // as the journal gave them.
    if (!source.hostFromSystem) {
        const bool named = !source.snapshot.host.empty();
        host.learn(i);
        source.hostFromSystem = host.hostFromSystem();
        if (source.hostFromSystem || (!named && !host.host().empty()))
            source.snapshot.host = toUtf8(host.host());
        if (source.hostFromSystem && source.snapshot.machineId.empty())
            source.snapshot.machineId = toUtf8(host.machineId());
    }
    // Outside the test above: the clock is needed for a delivery too, and after the host is
    // settled.
    zone.learn(i);
}

} // namespace

bool describeDocument(const std::string& file, SnapshotSource& source, std::string& problem) {
    source = SnapshotSource{};
    source.file = file;
    source.snapshot.source = file;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) {
        // A directory, for one, exists and sets no error code, so the message then needs words of
        // its own.
        problem = "cannot read " + printable(file) + " (" + (ec ? ec.message() : std::string("not a regular file")) + ")";
        return false;
    }
    source.size = std::filesystem::file_size(file, ec);
    return true;
}

SnapshotSource describeDelivery(const KeptDelivery& delivery) {
    const DeliverySummary& d = delivery.summary;
    SnapshotSource source;
    // Only the address is kept, so the delivery must outlive the source and stay where it is until
    // readSnapshot is done.
    source.delivery = &delivery;
    // The journal's host name is the host's, whatever the document says.
    source.snapshot.host = d.hostname;
    source.hostFromSystem = true;
    source.snapshot.machineId = d.sender.machineId;
    source.snapshot.runId = d.runId;
    source.snapshot.time = utcTime(d.time());
    source.snapshot.source = documentName(d);
    source.size = static_cast<std::uint64_t>(d.figures.uncompressedSize);
    for (const std::string& name : d.figures.failedClasses)
        source.failedClasses.push_back(fromUtf8(name));
    return source;
}

ReadResult readSnapshot(SnapshotSource& source, Inflater& inflater, std::u16string_view zlibLibrary,
                        const document::DocumentLimits& limits, const InstanceSink& sink, std::string& problem) {
    document::DocumentHost host;
    DocumentZone zone;
    document::DocumentParser parser(
        [&](const document::ParsedInstance& i) {
            learn(source, host, zone, i);
            sink(i);
            return true;
        },
        limits);
    const std::string name = printable(source.snapshot.source);
    // Reads the parser's state at the moment of the call, so it is called only after the parser
    // has refused or failed. A limit that was exceeded is told apart from a document that is
    // broken or cut short.
    const auto notWhole = [&] {
        problem = name + (parser.refusedBy() != document::DocumentLimit::None
                              ? ": refused: " + refusal(parser)
                              : ": not a whole document (" + parser.error() + ")");
        return ReadResult::Incomplete;
    };
    // The declared size is enough to refuse a delivery before anything is inflated. A file has no
    // such test here and meets the limits only as the parser is fed.
    if (source.delivery != nullptr && source.size > limits.documentBytes) {
        parser.refuse(document::DocumentLimit::Document, "a document longer than " +
                                                             counted(limits.documentBytes, "byte", "bytes") + " (" +
                                                             std::to_string(source.size) + " declared)");
        return notWhole();
    }
    if (source.delivery == nullptr) {
        const File file(std::fopen(source.file.c_str(), "rb"));
        if (!file) {
            problem = "cannot read " + name + " (" + systemProblem(errno) + ")";
            return ReadResult::Unreadable;
        }
        const std::unique_ptr<char[]> buffer(new char[kChunk]);
        for (;;) {
            const std::size_t got = std::fread(buffer.get(), 1, kChunk, file.get());
            if (got > 0 && !parser.feed(std::string_view(buffer.get(), got)))
                return notWhole();
            // fread gives less than was asked for only at the end or on an error, and ferror tells
            // which. A file of exactly 1048576 bytes fills the first chunk and takes a second
            // read, which gives 0 and ends the loop without feeding the parser.
            if (got < kChunk) {
                if (std::ferror(file.get())) {
                    problem = "cannot read " + name + " (" + systemProblem(errno) + ")";
                    return ReadResult::Unreadable;
                }
                break;
            }
        }
    } else {
        std::string what;
        if (const std::uint32_t error = inflater.load(zlibLibrary, what)) {
            problem = "cannot " + what + " (" + platform::errorText(error) + ", error " + std::to_string(error) + ")";
            return ReadResult::Unreadable;
        }
        bool stopped = false;
        const std::string inflated = inflater.inflate(
            source.delivery->pieces, source.size, [&](std::string_view chunk) { return parser.feed(chunk); },
            stopped);
        // Looked at before the inflater's own result, so that when the parser broke off the
        // inflating, its reason is the one reported.
        if (stopped)
            return notWhole();
        if (!inflated.empty()) {
            problem = name + ": inconsistent: " + inflated;
            return ReadResult::Incomplete;
        }
    }
    // Every chunk can be accepted and the document still end too early, which shows only once the
    // parser is told that no more will come.
    if (!parser.finish())
        return notWhole();
    // Its header names the file's time-stamped name.
    if (source.snapshot.time.empty())
        source.snapshot.time = timeOfName(parser.fileName(), zone);
    // Tried last, when neither the description nor the document's header gave a time. Both names
    // are read only now because the zone is learnt from the instances.
    if (source.snapshot.time.empty())
        source.snapshot.time = timeOfName(fromSystemBytes(source.file), zone);
    return ReadResult::Read;
}

} // namespace zv::reader::drift
