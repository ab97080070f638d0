#include "reader/source/DeliveryReader.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

#include "delivery/EventRecord.h"
#include "platform/Console.h"
#include "platform/File.h"
#include "platform/JournalAccess.h"
#include "platform/NewFile.h"
#include "platform/StandardStreams.h"
#include "reader/common/ExitCodes.h"
#include "reader/common/Say.h"
#include "reader/common/Shown.h"
#include "reader/source/ExportStream.h"
#include "reader/source/Selection.h"
#include "reader/source/Sender.h"
#include "text/Utf.h"

namespace zv::reader {

namespace {

constexpr std::size_t kInputChunk = 1 << 20;

std::u16string wide(const std::string& path) {
    return fromSystemBytes(path);
}

// A journal file is known by the file ID in its header, which stays with
// it when it is renamed (rotated) and is the same whichever path names it;
// a file without one by its path.
std::string fileKey(const std::string& path) {
    constexpr std::size_t kFileIdAt = 24;
    constexpr std::size_t kFileIdSize = 16;
    char head[kFileIdAt + kFileIdSize] = {};
    std::ifstream in(path, std::ios::binary);
    if (!in.read(head, sizeof head) || std::string_view(head, 8) != "LPKSHHRH")
        return path;
    std::string key = "file-id ";
    for (std::size_t i = kFileIdAt; i < sizeof head; ++i) {
        key += "0123456789abcdef"[(static_cast<unsigned char>(head[i]) >> 4) & 0xF];
        key += "0123456789abcdef"[static_cast<unsigned char>(head[i]) & 0xF];
    }
    return key;
}

} // namespace

// Where the last read of the file stopped: under its ID, else under its
// path as an earlier version kept it.
std::string DeliveryReader::placeOf(const std::string& file, const std::string& key) {
    const std::string cursor = sink_.place(key);
    return cursor.empty() && key != file ? sink_.place(file) : cursor;
}

class DeliveryReader::Document final : public DeliveryDocument {
public:
    Document(DeliveryReader& reader, DeliverySummary& d, const std::vector<std::string>& pieces)
        : reader_(reader), d_(d), pieces_(pieces) {}
    const std::vector<std::string>& pieces() const override { return pieces_; }
    bool inflate(const Inflater::Output& output) override { return reader_.inflateTo(d_, pieces_, output); }
    std::size_t completed() const override { return reader_.completed_; }

private:
    DeliveryReader& reader_;
    DeliverySummary& d_;
    const std::vector<std::string>& pieces_;
};

DeliveryReader::DeliveryReader(const SourceOptions& options, const ReaderOutside& outside, DeliverySink& sink)
    : o_(options), outside_(outside), sink_(sink),
      deliveries_([this](DeliverySummary& d, const std::vector<std::string>& p) { finishDelivery(d, p); }) {}

bool DeliveryReader::inflateTo(DeliverySummary& d, const std::vector<std::string>& pieces, const Inflater::Output& output) {
    if (zlibProblem_.empty()) {
        std::string what;
        if (const std::uint32_t error = inflater_.load(outside_.zlibLibrary, what))
            zlibProblem_ = "cannot " + what + " (" + errorText(error) + ")";
    }
    if (!zlibProblem_.empty()) {
        d.verdict = "not checked: " + zlibProblem_;
        return false;
    }
    bool stopped = false;
    const std::string problem =
        inflater_.inflate(pieces, static_cast<std::uint64_t>(d.figures.uncompressedSize), output, stopped);
    if (stopped) {
        d.verdict = std::string(kComplete);
        return false;
    }
    d.verdict = problem.empty() ? std::string(kComplete) : "inconsistent: " + problem;
    return problem.empty();
}

void DeliveryReader::finishDelivery(DeliverySummary& d, const std::vector<std::string>& pieces) {
    ++completed_;
    if (!maySelect(o_, d)) {
        d.verdict = "not selected";
        return;
    }
    Document document(*this, d, pieces);
    sink_.delivery(d, document);
}

// Records of other hosts and runs are never held.
void DeliveryReader::take(const SourceEntry& entry) {
    if (!isDeliveryEntry(entry))
        return;
    // Anyone can write entries of the event source; they are not deliveries.
    // Nor is a line of the tool's account that carries no record at all:
    // the journal leaves out _COMM of a sender gone before it looked, so a
    // short-lived program of that account can pass for the tool.
    const Sender sender = senderOf(entry);
    const bool carriesRecord = entry.get(Field::EventId) || entry.get(Field::Data);
    if (!isToolSender(sender, o_.uid) || !carriesRecord) {
        if (ignored_++ == 0) {
            const auto shown = [](const std::string& n) { return n.empty() ? std::string("?") : printable(n); };
            firstIgnored_ = "uid " + shown(sender.uid) + " pid " + shown(sender.pid);
        }
        return;
    }
    DeliveryRecord record = readRecord(entry);
    if (!hostWanted(o_, record.hostname) || !runWanted(o_, record.runId))
        return;
    sink_.record(entry, record);
    deliveries_.add(std::move(record));
}

bool DeliveryReader::readable(const std::string& file) {
    platform::JournalReader probe;
    const std::uint32_t error = probe.openFiles({wide(file)});
    if (error == 0)
        return true;
    say("cannot read " + printable(file) + " (" + errorText(error) + ")");
    sourceProblem_ = true;
    return false;
}

std::uint32_t DeliveryReader::matchDeliveries(platform::JournalReader& journal) {
    std::uint32_t error = journal.addMatch(std::string(fieldName(Field::Identifier)) + "=" + toUtf8(kEventSourceName));
    // Matches of one field are a union. The host is matched below: a shown
    // name is no raw one.
    for (const std::string& id : o_.runIds)
        if (error == 0)
            error = journal.addMatch(std::string(fieldName(Field::RunId)) + "=" + id);
    return error;
}

// The journal leaves out the files this account may not read, without a
// word; the groups that may are named, as journalctl names them.
bool DeliveryReader::localReadable(const platform::JournalReader& journal) {
    const platform::JournalAccess access = platform::localJournalAccess();
    if (access.unreadable == 0)
        return true;
    std::string groups;
    for (const std::string& g : access.groups)
        groups += (groups.empty() ? "'" : ", '") + printable(g) + "'";
    say("cannot read " + counted(access.unreadable, "file", "files") + " of the local journal (" +
        errorText(access.error) + "); " +
        (groups.empty() ? std::string("only root may read them")
                        : "users in " + std::string(access.groups.size() == 1 ? "group " : "groups ") + groups +
                              " may read them"));
    if (!journal.hasFiles())
        return false;
    // What could be read still counts.
    sourceProblem_ = true;
    return true;
}

int DeliveryReader::readJournal() {
    platform::JournalReader journal;
    std::uint32_t error = 0;
    std::string name = "the local journal";
    std::vector<std::string> onwards;
    switch (o_.source) {
    case SourceKind::Directory:
        name = o_.directory;
        error = platform::checkFolder(wide(o_.directory));
        if (error == 0) {
            // libsystemd leaves out a file it cannot read without a word.
            std::error_code ec;
            for (const auto& file : std::filesystem::directory_iterator(o_.directory, ec)) {
                const std::string path = file.path().string();
                if ((path.ends_with(".journal") || path.ends_with(".journal~")) && readable(path))
                    onwards.push_back(path);
            }
            if (sink_.readsOnwards())
                return readFilesOnwards(onwards);
            error = journal.openDirectory(wide(o_.directory));
        }
        break;
    case SourceKind::Files: {
        // The files that can be read are read; each other one is named.
        std::vector<std::u16string> files;
        for (const std::string& f : o_.files)
            if (readable(f)) {
                files.push_back(wide(f));
                onwards.push_back(f);
            }
        name = o_.files.size() == 1 ? o_.files.front() : "the journal files";
        if (files.empty())
            return kReadSourceFailed;
        if (sink_.readsOnwards())
            return readFilesOnwards(onwards);
        error = journal.openFiles(files);
        break;
    }
    default:
        error = journal.openLocal();
        if (error == 0 && !localReadable(journal))
            return kReadSourceFailed;
        break;
    }
    if (error == 0)
        error = matchDeliveries(journal);
    if (error == 0 && sink_.readsOnwards()) {
        bool found = false;
        if (const std::string cursor = sink_.place(name); !cursor.empty())
            error = journal.seekAfter(cursor, found);
    }
    if (error != 0) {
        say("cannot open " + printable(name) + " (" + errorText(error) + ")");
        return kReadSourceFailed;
    }
    return readEntries(journal, name, name);
}

// The files in the order of the first entry each has that was not read
// yet, so that a host's deliveries reach a history oldest first whatever
// order the folder lists them in (a collector rotates a host's file, and
// writes one per connection).
std::vector<std::string> DeliveryReader::oldestFirst(const std::vector<std::string>& files) {
    std::vector<std::pair<std::uint64_t, std::string>> keyed;
    for (const std::string& file : files) {
        std::uint64_t first = UINT64_MAX;
        platform::JournalReader journal;
        bool found = false;
        bool more = false;
        if (journal.openFiles({wide(file)}) == 0) {
            const std::string cursor = placeOf(file, fileKey(file));
            if ((cursor.empty() || journal.seekAfter(cursor, found) == 0) && journal.next(more) == 0 && more)
                first = journal.realtime();
        }
        keyed.emplace_back(first, file);
    }
    std::sort(keyed.begin(), keyed.end());
    std::vector<std::string> sorted;
    for (auto& [first, file] : keyed)
        sorted.push_back(std::move(file));
    return sorted;
}

int DeliveryReader::readFilesOnwards(const std::vector<std::string>& files) {
    int code = kReadOk;
    for (const std::string& file : oldestFirst(files)) {
        platform::JournalReader journal;
        std::uint32_t error = journal.openFiles({wide(file)});
        if (error == 0)
            error = matchDeliveries(journal);
        bool found = false;
        const std::string key = fileKey(file);
        if (const std::string cursor = placeOf(file, key); error == 0 && !cursor.empty()) {
            error = journal.seekAfter(cursor, found);
            // Kept under the file's ID from now on, read further or not.
            sink_.reached(key, cursor);
        }
        if (error != 0) {
            say("cannot open " + printable(file) + " (" + errorText(error) + ")");
            code = kReadSourceFailed;
            continue;
        }
        code = std::max(code, readEntries(journal, file, key));
    }
    return code;
}

int DeliveryReader::readEntries(platform::JournalReader& journal, const std::string& name, const std::string& key) {
    SourceEntry entry;
    std::string value;
    std::string cursor;
    const bool track = sink_.readsOnwards();
    const auto reached = [&] {
        if (track && !cursor.empty())
            sink_.reached(key, cursor);
    };
    for (;;) {
        bool more = false;
        if (const std::uint32_t e = journal.next(more)) {
            say("cannot read " + printable(name) + " (" + errorText(e) + ")");
            reached();
            return kReadSourceFailed;
        }
        if (!more) {
            reached();
            return kReadOk;
        }
        if (track)
            journal.cursor(cursor);
        entry.clear();
        // Other hosts' records are passed over before their data is read.
        bool cut = false;
        if (!o_.hosts.empty() &&
            !hostWanted(o_, journal.field(fieldName(Field::Hostname), kFieldLimit, value, cut) ? value : ""))
            continue;
        const std::uint32_t e = journal.fields(kFieldLimit, [&](std::string_view n, std::string_view v, bool c) {
            const std::optional<Field> field = keptField(n);
            if (field && *field != Field::Realtime && !entry.get(*field)) {
                entry.set(*field, v);
                entry.cut = entry.cut || c;
            }
        });
        // What could be read of the entry still counts, as it did field by
        // field; a delivery it spoils says so.
        if (e != 0 && !sourceProblem_) {
            say("cannot read an entry of " + printable(name) + " whole (" + errorText(e) + ")");
            sourceProblem_ = true;
        }
        entry.realtime = journal.realtime();
        take(entry);
    }
}

int DeliveryReader::readStream() {
    ExportStreamParser parser([this](const SourceEntry& entry) { take(entry); });
    const std::unique_ptr<char[]> buffer(new char[kInputChunk]);
    for (;;) {
        std::size_t got = 0;
        if (const std::uint32_t error = platform::readStandardInput(buffer.get(), kInputChunk, got)) {
            say("cannot read standard input (" + errorText(error) + ")");
            return kReadSourceFailed;
        }
        if (got == 0)
            break;
        if (!parser.feed(std::string_view(buffer.get(), got)))
            break;
    }
    if (!parser.finish()) {
        // What came before still counts; a delivery cut off shows as incomplete.
        say("standard input: " + parser.problem());
        return kReadIncomplete;
    }
    return kReadOk;
}

int DeliveryReader::read() {
    int readCode = o_.source == SourceKind::Stream ? readStream() : readJournal();
    if (sourceProblem_ && readCode == kReadOk)
        readCode = kReadSourceFailed;
    const bool sourceFailed = readCode == kReadSourceFailed && !sourceProblem_;
    if (sourceFailed)
        return readCode;
    sink_.sourceRead();
    if (ignored_ > 0)
        say(counted(ignored_, "entry", "entries") + " from other senders ignored, the first from " + firstIgnored_);

    std::vector<DeliverySummary> chosen;
    std::size_t leftOut = 0;
    for (DeliverySummary& d : deliveries_.finish()) {
        if (!selected(o_, d))
            continue;
        if (o_.completeOnly && !d.complete())
            ++leftOut;
        else
            chosen.push_back(std::move(d));
    }
    if (leftOut > 0)
        say(std::to_string(leftOut) + (leftOut == 1 ? " delivery that is" : " deliveries that are") +
            " not complete left out");
    return std::max(sink_.end(chosen), readCode);
}

} // namespace zv::reader
