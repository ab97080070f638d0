#include "reader/source/SnapshotFeed.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "document/DocumentHost.h"
#include "document/DocumentName.h"
#include "platform/Console.h"
#include "platform/System.h"
#include "platform/TextFile.h"
#include "reader/common/ExitCodes.h"
#include "reader/common/Say.h"
#include "reader/common/Shown.h"
#include "reader/source/DeliveryReader.h"
#include "reader/source/DeliveryText.h"
#include "reader/source/DocumentTime.h"
#include "reader/source/ExportedEntry.h"
#include "reader/source/InstanceSpool.h"
#include "reader/source/SnapshotLimits.h"
#include "text/Utf.h"

namespace zv::reader {

namespace {

using document::DocumentParser;
using document::ParsedInstance;
using values::SnapshotRow;

constexpr std::size_t kDocumentChunk = 1 << 20;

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

// One document file read once into the sink: its row begins once its host
// and machine are known for good (at its computer system instance, else at
// its end), the instances before that held until then.
class DocumentFeed {
public:
    DocumentFeed(SnapshotRow& row, SnapshotSink& target)
        : row_(row), target_(target), learning_(row.host.name.empty() || row.host.machineId.empty()) {}

    // false stops the parsing: what was read could not be held.
    bool take(const ParsedInstance& instance) {
        if (begun_) {
            target_.instance(instance);
            return true;
        }
        if (learning_)
            host_.learn(instance);
        if (known())
            return begin() && (target_.instance(instance), true);
        heldError_ = spool_.add(instance);
        return heldError_ == 0;
    }

    // Once the host is known, or the document has ended whole.
    bool begin() {
        if (begun_)
            return true;
        learnt();
        if (row_.host.name.empty()) {
            unnamed_ = true;
            return false;
        }
        target_.begin(row_, {});
        begun_ = true;
        heldError_ = spool_.handOut([&](const ParsedInstance& held) { target_.instance(held); });
        return heldError_ == 0;
    }

    void end(const SnapshotEnding& ending) {
        if (begun_)
            target_.end(ending);
        spool_.clear();
    }

    // Past a limit, whether its host is known or not: the sink names it by
    // its path, and nothing held is handed on.
    void setAside(std::string why) {
        spool_.clear();
        if (!begun_) {
            learnt();
            target_.begin(row_, {});
            begun_ = true;
        }
        end({SnapshotEnd::SetAside, std::move(why), 0});
    }

    bool unnamed() const { return unnamed_; }
    std::uint32_t heldError() const { return heldError_; }

private:
    void learnt() {
        if (!learning_)
            return;
        if (row_.host.name.empty())
            row_.host.name = host_.host();
        if (row_.host.machineId.empty())
            row_.host.machineId = host_.machineId();
    }

    // Nothing a later instance says can change the host or the machine.
    bool known() const {
        return !learning_ || (host_.systemSeen() && (!row_.host.name.empty() || !host_.host().empty()));
    }

    SnapshotRow& row_;
    SnapshotSink& target_;
    const bool learning_;
    document::DocumentHost host_;
    InstanceSpool spool_;
    bool begun_ = false;
    bool unnamed_ = false;
    std::uint32_t heldError_ = 0;
};

// False, said, when the document is not whole or names no host; one past
// a limit is the sink's to name.
bool readDocument(const std::string& path, const document::DocumentLimits& limits, SnapshotRow& row,
                  SnapshotSink& target) {
    DocumentFeed feed(row, target);
    DocumentParser parser([&](const ParsedInstance& instance) { return feed.take(instance); }, limits);
    if (target.wantsDigest())
        parser.keepDigest();
    const bool whole = feedFile(path, parser);
    if (whole && feed.begin()) {
        feed.end({SnapshotEnd::Whole, {}, parser.digest()});
        return true;
    }
    if (parser.refusedBy() != document::DocumentLimit::None) {
        feed.setAside(refusal(parser));
        return false;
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
        if (!documentTime(fromSystemBytes(name), time) || !documentMicroseconds(time, row.takenAt)) {
            say(printable(path) + ": the name does not tell the time (" + toUtf8(document::kDocumentNamePrefix) +
                "yyyymmdd-hhmmss" + toUtf8(document::kDocumentNameExtension) + "); not read");
            code = kReadIncomplete;
            continue;
        }
        if ((o.since && row.takenAt < *o.since) || (o.until && row.takenAt > *o.until))
            continue;
        row.host.name = o.hosts.empty() ? u"" : fromSystemBytes(o.hosts.front());
        row.host.machineId = fromSystemBytes(o.machineId);
        row.runId = fromSystemBytes(name);
        row.source = fromSystemBytes(path);
        if (!readDocument(path, o.limits, row, target))
            code = kReadIncomplete;
    }
    return std::max(code, target.finish());
}

// The deliveries of a journal source, each handed on as a snapshot once
// its records are all there.
class DeliverySnapshots final : public DeliverySink {
public:
    DeliverySnapshots(const SourceOptions& o, SnapshotSink& target) : limits_(o.limits), target_(target) {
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
        target_.begin(deliveryRow(d, sourceName_), d.key);
        DocumentParser parser(
            [&](const ParsedInstance& instance) {
                target_.instance(instance);
                return true;
            },
            limits_);
        if (const auto declared = static_cast<std::uint64_t>(d.figures.uncompressedSize);
            declared > limits_.documentBytes) {
            parser.refuse(document::DocumentLimit::Document, "a document longer than " +
                                                                 std::to_string(limits_.documentBytes) + " bytes (" +
                                                                 std::to_string(declared) + " declared)");
            d.verdict = std::string(kComplete);
            target_.end({SnapshotEnd::SetAside, refusal(parser), 0});
            return;
        }
        bool parsing = true;
        const bool whole = document.inflate([&](std::string_view chunk) {
            parsing = parsing && parser.feed(chunk);
            return parsing || parser.refusedBy() == document::DocumentLimit::None;
        });
        if (parser.refusedBy() != document::DocumentLimit::None) {
            target_.end({SnapshotEnd::SetAside, refusal(parser), 0});
        } else if (!whole) {
            target_.end({SnapshotEnd::NotWhole, {}, 0});
        } else if (!parsing || !parser.finish()) {
            d.verdict = "not a document: " + parser.error();
            target_.end({SnapshotEnd::NotADocument, {}, 0});
        } else {
            target_.end({SnapshotEnd::Whole, {}, 0});
        }
    }

    void record(const SourceEntry& entry, const DeliveryRecord& record) override { target_.record(entry, record); }
    bool readsOnwards() const override { return onwards_; }
    std::string place(const std::string& file) override { return target_.place(file); }
    void reached(const std::string& file, const std::string& cursor) override { cursors_[file] = cursor; }

    int end(std::vector<DeliverySummary>& chosen) override {
        // What is not loaded now is said as list says it; an hourly load
        // must not fail for ever on a delivery still arriving.
        for (const DeliverySummary& d : chosen)
            if (!d.complete() && target_.unfinished(d.key, d.verdict.starts_with("inconsistent")))
                platform::writeConsole(fromUtf8(listLine(d) + "\n"));
        if (onwards_ && !target_.reachedPlaces(cursors_))
            return kReadIncomplete;
        return target_.finish();
    }

private:
    const document::DocumentLimits& limits_;
    SnapshotSink& target_;
    std::string sourceName_;
    bool onwards_ = false;
    std::map<std::string, std::string> cursors_;
};

} // namespace

int readSnapshots(const SourceOptions& options, const ReaderOutside& outside, SnapshotSink& sink) {
    if (options.source == SourceKind::Documents)
        return readDocuments(options, sink);
    DeliverySnapshots snapshots(options, sink);
    DeliveryReader reader(options, outside, snapshots);
    if (snapshots.onwards())
        sink.earlier([&](const SourceEntry& entry) { reader.take(entry); });
    return reader.read();
}

} // namespace zv::reader
