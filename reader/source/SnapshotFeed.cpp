#include "reader/source/SnapshotFeed.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <vector>

#include "document/DocumentHost.h"
#include "document/DocumentName.h"
#include "platform/Console.h"
#include "platform/System.h"
#include "platform/TextFile.h"
#include "platform/Threads.h"
#include "reader/common/ExitCodes.h"
#include "reader/common/Say.h"
#include "reader/common/Shown.h"
#include "reader/source/DeliveryReader.h"
#include "reader/source/DeliveryText.h"
#include "reader/source/DocumentFeed.h"
#include "reader/source/DocumentTime.h"
#include "reader/source/ExportedEntry.h"
#include "reader/source/InstanceSpool.h"
#include "reader/source/Selection.h"
#include "reader/source/SnapshotJobs.h"
#include "reader/source/SnapshotLimits.h"
#include "text/Utf.h"

namespace zv::reader {

namespace {

using document::DocumentParser;
using document::ParsedInstance;
using values::SnapshotRow;

constexpr std::size_t kDocumentChunk = 1 << 20;
constexpr int kLongestOffset = 18 * 60; // minutes east or west of UTC that a host's clock may be

std::u16string wideBytes(const std::string& bytes) {
    return fromUtf8(bytes);
}

SnapshotRow deliveryRow(const DeliverySummary& d, const std::string& source) {
    SnapshotRow row;
    row.host.name = wideBytes(d.hostname);
    row.host.machineId = wideBytes(d.sender.machineId);
    // A delivery of a tool too old to name its run is told by its sender
    // and time, which a repeated load finds the same.
    row.runId = wideBytes(d.runId.empty() ? "pid-" + d.sender.pid + "-" + std::to_string(d.time()) : d.runId);
    row.takenAt = static_cast<std::int64_t>(std::min<std::uint64_t>(d.time(), INT64_MAX));
    // Until its document tells the host's clock.
    if (!recordOffset(d, row.utcOffsetMinutes))
        row.utcOffsetMinutes = loaderOffset(row.takenAt);
    row.queries = d.figures.queries;
    row.instances = d.figures.instances;
    row.properties = d.figures.properties;
    for (const std::string& c : d.figures.failedClasses)
        row.failedClasses.push_back(wideBytes(c));
    row.source = wideBytes(source);
    return row;
}

// false with what went wrong: the file could not be read (the parser
// then has no error), the parser stopped or the document is not whole.
bool feedFile(const std::string& path, DocumentParser& parser) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    const std::unique_ptr<char[]> buffer(new char[kDocumentChunk]);
    while (in) {
        in.read(buffer.get(), kDocumentChunk);
        const auto got = static_cast<std::size_t>(in.gcount());
        if (got > 0 && !parser.feed(std::string_view(buffer.get(), got)))
            return false;
    }
    return !in.bad() && parser.finish();
}

// False, said, when the document is not whole or names no host; one past
// a limit is the sink's to name.
bool readDocument(const std::string& path, const platform::LocalTime& time, const SourceOptions& o, SnapshotRow& row,
                  SnapshotSink& target) {
    const document::DocumentLimits& limits = o.limits;
    DocumentFeed feed(row, target);
    feed.named(time, o);
    DocumentParser parser([&](const ParsedInstance& instance) { return feed.take(instance); }, limits);
    if (target.wantsDigest())
        parser.keepDigest();
    const bool whole = feedFile(path, parser);
    if (whole && feed.begin()) {
        feed.end({SnapshotEnd::Whole, {}, parser.digest()});
        return true;
    }
    if (feed.outside())
        return true;
    if (parser.refusedBy() != document::DocumentLimit::None) {
        feed.setAside(refusal(parser));
        return feed.outside();
    }
    SnapshotEnd how = SnapshotEnd::NotWhole;
    const std::string shown = printable(path);
    if (feed.unnamed()) {
        say(shown + ": the document does not name its host; name it with --host");
    } else if (feed.heldError() != 0) {
        say(shown + ": cannot hold its instances in a scratch file (" + platform::errorText(feed.heldError()) + ")");
    } else if (parser.error().empty()) {
        say("cannot read " + shown);
    } else {
        // Also one refused in its prolog, before any host could be found.
        say(shown + ": " + parser.error());
        how = SnapshotEnd::NotADocument;
    }
    feed.end({how, {}, 0});
    return false;
}

std::string baseName(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

int readDocuments(const SourceOptions& o, SnapshotSink& target) {
    int code = kReadOk;
    for (const std::string& path : o.documents) {
        SnapshotRow row;
        // A file that cannot be opened is an unreadable source, not a
        // document that lacks something.
        if (platform::TextFileReader probe; const std::uint32_t error = probe.open(fromSystemBytes(path))) {
            say("cannot open " + printable(path) + " (" + platform::errorText(error) + ")");
            code = std::max(code, kReadSourceFailed);
            continue;
        }
        const std::string name = baseName(path);
        platform::LocalTime time;
        if (!documentTime(fromSystemBytes(name), time)) {
            say(printable(path) + ": the name does not tell the time (" + toUtf8(document::kDocumentNamePrefix) +
                "yyyymmdd-hhmmss" + toUtf8(document::kDocumentNameExtension) + "); not read");
            code = kReadIncomplete;
            continue;
        }
        // Its host's offset is not known before it is read: only one
        // outside the times on any clock is passed over unread.
        const std::int64_t earliest = documentMoment(time, kLongestOffset).microseconds;
        const std::int64_t latest = documentMoment(time, -kLongestOffset).microseconds;
        if ((o.since && latest < *o.since) || (o.until && earliest > *o.until))
            continue;
        row.host.name = o.hosts.empty() ? u"" : fromSystemBytes(o.hosts.front());
        row.host.machineId = fromSystemBytes(o.machineId);
        row.runId = fromSystemBytes(name);
        row.source = fromSystemBytes(path);
        if (!readDocument(path, time, o, row, target))
            code = kReadIncomplete;
    }
    return std::max(code, target.finish());
}

// The deliveries of a journal source, each handed on as a snapshot once
// its records are all there.
class DeliverySnapshots final : public DeliverySink {
public:
    DeliverySnapshots(const SourceOptions& o, const ReaderOutside& outside, SnapshotSink& target)
        : limits_(o.limits), until_(o.until), target_(target) {
        // One job is today's inline path: no thread, nothing held.
        if (const std::size_t jobs = o.jobs == 0 ? platform::usableProcessors() : o.jobs; jobs > 1)
            jobs_ = std::make_unique<SnapshotJobs>(jobs, limits_, outside.zlibLibrary, target);
        sourceName_ = o.source == SourceKind::Directory ? o.directory
                      : o.source == SourceKind::Files   ? (o.files.size() == 1 ? o.files.front() : "files")
                      : o.source == SourceKind::Stream  ? "-"
                                                        : "journal";
        // Cursors keep a load from reading again what it has read; a
        // filtered load reads only some of it, so it neither takes nor
        // leaves them.
        onwards_ = target.keepsPlaces() && o.hosts.empty() && o.runIds.empty() && !o.since && !o.until;
    }

    bool onwards() const { return onwards_; }

    // Inflated once into the parser. After a fault of the document the
    // rest is still inflated: a fault of the delivery says more. One past
    // a limit is not inflated on, nor at all when its declared size is.
    void delivery(DeliverySummary& d, DeliveryDocument& document) override {
        // A snapshot goes on as its delivery completes, so --until is
        // decided on the delivery's time then, not at the end as list does.
        if (until_ && timeOf(d) > *until_) {
            d.verdict = "not selected";
            return;
        }
        if (jobs_)
            return jobs_->submit(d, deliveryRow(d, sourceName_), document.pieces());
        SnapshotRow row = deliveryRow(d, sourceName_);
        DocumentFeed feed(row, target_, d.key);
        DocumentParser parser([&](const ParsedInstance& instance) { return feed.take(instance); }, limits_);
        if (const auto declared = static_cast<std::uint64_t>(d.figures.uncompressedSize);
            declared > limits_.documentBytes) {
            parser.refuse(document::DocumentLimit::Document, "a document longer than " +
                                                                 counted(limits_.documentBytes, "byte", "bytes") + " (" +
                                                                 std::to_string(declared) + " declared)");
            d.verdict = std::string(kComplete);
            feed.setAside(refusal(parser));
            return;
        }
        bool parsing = true;
        const bool whole = document.inflate([&](std::string_view chunk) {
            parsing = parsing && parser.feed(chunk);
            return parsing || parser.refusedBy() == document::DocumentLimit::None;
        });
        endDelivery(feed, parser, whole, parsing, d.verdict, shownSnapshot(row, true));
    }

    void record(const SourceEntry& entry, const DeliveryRecord& record) override { target_.record(entry, record); }
    bool readsOnwards() const override { return onwards_; }
    std::string place(const std::string& file) override { return target_.place(file); }
    void reached(const std::string& file, const std::string& cursor) override { cursors_[file] = cursor; }
    // The verdicts are all set before the reader gathers them.
    void sourceRead() override { drain(); }
    void drain() {
        if (jobs_)
            jobs_->drain();
    }

    int end(std::vector<DeliverySummary>& chosen) override {
        drain();
        // What is not loaded now is said as list says it; an hourly load
        // must not fail for ever on a delivery still arriving.
        std::vector<std::string> ids;
        for (const DeliverySummary& d : chosen)
            ids.push_back(d.sender.machineId);
        const std::size_t digits = machineIdDigits(std::move(ids));
        for (const DeliverySummary& d : chosen)
            if (!d.complete() && target_.unfinished(d.key, d.verdict.starts_with("inconsistent")))
                platform::writeConsole(fromUtf8(listLine(d, digits) + "\n"));
        if (onwards_ && !target_.reachedPlaces(cursors_))
            return kReadIncomplete;
        return target_.finish();
    }

private:
    const document::DocumentLimits& limits_;
    const std::optional<std::int64_t> until_;
    SnapshotSink& target_;
    std::string sourceName_;
    bool onwards_ = false;
    std::map<std::string, std::string> cursors_;
    std::unique_ptr<SnapshotJobs> jobs_;
};

} // namespace

int readSnapshots(const SourceOptions& options, const ReaderOutside& outside, SnapshotSink& sink) {
    if (options.source == SourceKind::Documents)
        return readDocuments(options, sink);
    DeliverySnapshots snapshots(options, outside, sink);
    DeliveryReader reader(options, outside, snapshots);
    if (snapshots.onwards())
        sink.earlier([&](const SourceEntry& entry) { reader.take(entry); });
    const int code = reader.read();
    // A source that failed still hands on what was read of it.
    snapshots.drain();
    return code;
}

} // namespace zv::reader
