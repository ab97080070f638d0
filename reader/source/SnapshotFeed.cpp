#include "reader/source/SnapshotFeed.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "platform/Console.h"
#include "platform/System.h"
#include "reader/common/ExitCodes.h"
#include "reader/common/Say.h"
#include "reader/common/Shown.h"
#include "reader/source/DeliveryReader.h"
#include "reader/source/DeliveryText.h"
#include "reader/source/ExportedEntry.h"
#include "reader/source/SnapshotLimits.h"
#include "text/AsciiCase.h"
#include "text/Utf.h"

namespace zv::reader {

namespace {

using document::DocumentParser;
using document::ParsedInstance;
using values::SnapshotRow;

constexpr std::size_t kDocumentChunk = 1 << 20;
constexpr std::u16string_view kComputerSystem = u"ZVX_ComputerSystem";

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

// "ZvTarnwick-yyyymmdd-hhmmss.xml", or "...-N.xml" of a run in the same
// second: the local time it names, as microseconds since 1970.
bool documentTime(const std::string& fileName, std::int64_t& microseconds) {
    const std::string_view name(fileName);
    constexpr std::string_view kPrefix = "ZvTarnwick-";
    if (!name.starts_with(kPrefix) || !name.ends_with(".xml") || name.size() < kPrefix.size() + 15 + 4)
        return false;
    const std::string_view stamp = name.substr(kPrefix.size(), 15);
    const std::string_view rest = name.substr(kPrefix.size() + 15, name.size() - kPrefix.size() - 15 - 4);
    if (stamp[8] != '-')
        return false;
    if (!rest.empty()) {
        if (rest.size() < 2 || rest[0] != '-')
            return false;
        for (const char c : rest.substr(1))
            if (c < '0' || c > '9')
                return false;
    }
    int numbers[6] = {};
    const std::size_t at[6] = {0, 4, 6, 9, 11, 13};
    const std::size_t width[6] = {4, 2, 2, 2, 2, 2};
    for (int i = 0; i < 6; ++i)
        for (std::size_t k = at[i]; k < at[i] + width[i]; ++k) {
            if (stamp[k] < '0' || stamp[k] > '9')
                return false;
            numbers[i] = numbers[i] * 10 + (stamp[k] - '0');
        }
    platform::LocalTime t{numbers[0], numbers[1], numbers[2], numbers[3], numbers[4], numbers[5], 0};
    std::int64_t seconds = 0;
    if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31 || t.hour > 23 || t.minute > 59 || t.second > 60 ||
        !platform::localTimeToSeconds(t, seconds))
        return false;
    microseconds = seconds * 1000000;
    return true;
}

bool feedFile(const std::string& path, DocumentParser& parser, std::string& problem) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        problem = "cannot read " + printable(path);
        return false;
    }
    const std::unique_ptr<char[]> buffer(new char[kDocumentChunk]);
    while (in) {
        in.read(buffer.get(), kDocumentChunk);
        const auto got = static_cast<std::size_t>(in.gcount());
        if (got > 0 && !parser.feed(std::string_view(buffer.get(), got)))
            break;
    }
    if (in.bad()) {
        problem = "cannot read " + printable(path);
        return false;
    }
    if (!parser.error().empty() || !parser.finish()) {
        problem = printable(path) + ": " + parser.error();
        return false;
    }
    return true;
}

// The host of a document that does not come with one: its computer system
// instance, else the server its instances name.
// False, with the parser's reason, for a document that is not one.
bool documentHost(const std::string& path, const document::DocumentLimits& limits, std::u16string& host,
                  std::u16string& machineId, std::string& problem) {
    std::u16string server;
    DocumentParser parser([&](const ParsedInstance& instance) {
        if (server.empty())
            server = instance.server;
        if (!equalsIgnoringAsciiCase(instance.className, kComputerSystem))
            return true;
        const std::vector<std::u16string>* info = nullptr;
        const std::vector<std::u16string>* descriptions = nullptr;
        for (const document::ParsedProperty& p : instance.properties) {
            if (p.null)
                continue;
            if (equalsIgnoringAsciiCase(p.name, u"Name") && !p.values.empty() && host.empty())
                host = p.values.front();
            else if (equalsIgnoringAsciiCase(p.name, u"OtherIdentifyingInfo"))
                info = &p.values;
            else if (equalsIgnoringAsciiCase(p.name, u"IdentifyingDescriptions"))
                descriptions = &p.values;
        }
        if (info != nullptr && descriptions != nullptr && machineId.empty())
            for (std::size_t i = 0; i < descriptions->size() && i < info->size(); ++i)
                if ((*descriptions)[i] == u"machine-id")
                    machineId = (*info)[i];
        return false;
    }, limits);
    const bool read = feedFile(path, parser, problem) || parser.stoppedBySink();
    if (read)
        problem.clear();
    if (host.empty())
        host = server;
    // One past a limit is the sink's to set aside.
    return read || parser.refusedBy() != document::DocumentLimit::None;
}

std::string baseName(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

int readDocuments(const SourceOptions& o, SnapshotSink& target) {
    int code = kReadOk;
    for (const std::string& path : o.documents) {
        SnapshotRow row;
        const std::string name = baseName(path);
        if (!documentTime(name, row.takenAt)) {
            say(printable(path) + ": the name does not tell the time (ZvTarnwick-yyyymmdd-hhmmss.xml); not read");
            code = kReadIncomplete;
            continue;
        }
        if ((o.since && row.takenAt < *o.since) || (o.until && row.takenAt > *o.until))
            continue;
        row.host.name = o.hosts.empty() ? u"" : fromSystemBytes(o.hosts.front());
        row.host.machineId = fromSystemBytes(o.machineId);
        bool refused = false;
        if (row.host.name.empty() || row.host.machineId.empty()) {
            std::u16string host;
            std::u16string machineId;
            std::string problem;
            // The parser's reason, not a missing host, for a document it refused.
            if (!documentHost(path, o.limits, host, machineId, problem)) {
                say(problem);
                code = kReadIncomplete;
                continue;
            }
            if (row.host.name.empty())
                row.host.name = host;
            if (row.host.machineId.empty())
                row.host.machineId = machineId;
            refused = !problem.empty();
        }
        if (row.host.name.empty() && !refused) {
            say(printable(path) + ": the document does not name its host; name it with --host");
            code = kReadIncomplete;
            continue;
        }
        row.runId = fromSystemBytes(name);
        row.source = fromSystemBytes(path);
        std::string problem;
        const Producer produce = [&](DocumentParser& parser) {
            if (feedFile(path, parser, problem))
                return true;
            if (!parser.stoppedBySink() && parser.refusedBy() == document::DocumentLimit::None)
                say(problem);
            return false;
        };
        // rows writes nothing of a document that turns out not whole.
        const std::function<bool()> check = [&] {
            DocumentParser parser([](const ParsedInstance&) { return true; }, o.limits);
            if (feedFile(path, parser, problem))
                return true;
            say(parser.refusedBy() == document::DocumentLimit::None ? problem
                                                                     : printable(path) + ": set aside: " + refusal(parser));
            return false;
        };
        if (!target.snapshot(row, check, produce, {}))
            code = kReadIncomplete;
    }
    return std::max(code, target.finish());
}

// The deliveries of a journal source, each handed on as a snapshot once
// its records are all there.
class DeliverySnapshots final : public DeliverySink {
public:
    DeliverySnapshots(const SourceOptions& o, SnapshotSink& target) : target_(target) {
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

    void delivery(DeliverySummary& d, DeliveryDocument& document) override {
        SnapshotRow row = deliveryRow(d, sourceName_);
        const Inflater::Output nowhere = [](std::string_view) { return true; };
        const WholeCheck check = [&] { return document.inflate(nowhere) && d.complete(); };
        const Producer produce = [&](DocumentParser& parser) {
            if (const auto declared = static_cast<std::uint64_t>(d.figures.uncompressedSize);
                declared > parser.limits().documentBytes) {
                parser.refuse(document::DocumentLimit::Document,
                              "a document longer than " + std::to_string(parser.limits().documentBytes) +
                                  " bytes (" + std::to_string(declared) + " declared)");
                d.verdict = std::string(kComplete);
                return false;
            }
            const bool whole = document.inflate([&](std::string_view chunk) { return parser.feed(chunk); });
            // A refused one is the sink's to name.
            if (parser.refusedBy() != document::DocumentLimit::None)
                return false;
            if (!parser.error().empty() && !parser.stoppedBySink()) {
                d.verdict = "not a document: " + parser.error();
                return false;
            }
            if (!whole || !d.complete())
                return false;
            if (!parser.finish()) {
                d.verdict = "not a document: " + parser.error();
                return false;
            }
            return true;
        };
        target_.snapshot(row, check, produce, d.key);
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
