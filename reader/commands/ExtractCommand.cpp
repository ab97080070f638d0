/*
 * Inflates each delivery's document into a temporary as the source is read, and decides only at
 * the end which of them are kept. DeliveryReader drives ExtractSink: delivery() fills one Written
 * for each delivery and stores its index in the summary's output, and end() gets the selected
 * summaries and finds their Written through that index. For a folder the temporaries are then
 * moved to their final names; for --stdout the one selected scratch file is copied out. runExtract
 * makes the folder first, since delivery() creates files in it.
 */
#include "reader/commands/ExtractCommand.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include "platform/Console.h"
#include "platform/File.h"
#include "platform/FileMapping.h"
#include "platform/NewFile.h"
#include "platform/ScratchFile.h"
#include "platform/StandardStreams.h"
#include "platform/System.h"
#include "reader/common/ExitCodes.h"
#include "reader/common/ProgressLine.h"
#include "reader/common/Say.h"
#include "reader/common/Shown.h"
#include "reader/source/DeliveryReader.h"
#include "reader/source/DeliveryText.h"
#include "reader/source/Selection.h"
#include "text/Utf.h"

namespace zv::reader {

namespace {

constexpr std::size_t kInputChunk = 1 << 20;

std::u16string wide(const std::string& path) {
    return fromSystemBytes(path);
}

// "out" and "out/" both give "out/name".
std::string joinPath(const std::string& folder, const std::string& name) {
    return folder.ends_with('/') ? folder + name : folder + "/" + name;
}

// A file that cannot be opened or mapped counts as different, so the caller then reports the
// target as not overwritten instead of taking it for the same document.
bool sameContent(const std::string& a, const std::string& b) {
    platform::FileMapping one;
    platform::FileMapping other;
    if (one.open(wide(a)) != 0 || other.open(wide(b)) != 0 || one.size() != other.size())
        return false;
    // The sizes are equal here, so both files are empty. They are settled before the mapping,
    // because a mapping of no bytes fails on common systems.
    if (one.size() == 0)
        return true;
    return one.createMapping() == 0 && one.mapView() == 0 && other.createMapping() == 0 && other.mapView() == 0 &&
           std::memcmp(one.data(), other.data(), static_cast<std::size_t>(one.size())) == 0;
}

std::string who(const DeliverySummary& d) {
    return safeHostName(d.hostname) + " " + hostStart(d) + " " +
           (d.runId.empty() ? "pid " + d.sender.pid : d.runId);
}

// Where a document goes while its delivery may still turn out bad: a file
// of its own beside its final name, moved there only at the end.
struct Written {
    // Empty when there is no file to move or delete; whoever moves or deletes the file clears it.
    std::string temporary;
    std::unique_ptr<platform::ScratchFile> scratch; // --stdout
    std::string refused; // why no document is written
    std::uint64_t bytes = 0;
    // A platform error code from creating, writing or closing; 0 when all went well.
    std::uint32_t error = 0;
};

// Written holds a unique_ptr and cannot be copied, so a vector of one cannot be made from an
// initializer list.
std::vector<Written> one() {
    std::vector<Written> w;
    w.emplace_back();
    return w;
}

class ExtractSink final : public DeliverySink {
public:
    explicit ExtractSink(const ReadOptions& options) : o_(options) {}
    // Removes what was never moved: the temporaries of deliveries not among the chosen, and all
    // that are left when the reading ends before end() is called.
    ~ExtractSink() override {
        for (const Written& w : written_)
            if (!w.temporary.empty())
                platform::deleteFile(wide(w.temporary));
    }
    ExtractSink(const ExtractSink&) = delete;
    ExtractSink& operator=(const ExtractSink&) = delete;

    void delivery(DeliverySummary& d, DeliveryDocument& document) override;
    void sourceRead() override { progress_.clear(); }
    int end(std::vector<DeliverySummary>& chosen) override {
        // Which delivery is a host's latest shows only when the whole source is read, so until
        // then the others have been extracted too.
        if (o_.latest)
            chosen = latestOfEachHost(std::move(chosen));
        if (chosen.empty()) {
            platform::writeConsole(u"No deliveries selected.\n");
            return kReadOk;
        }
        return o_.toStdout ? extractToStdout(chosen) : extractToFolder(chosen);
    }

private:
    std::string refusal(const DeliverySummary& d) const;
    int writeToStdout(const DeliverySummary& d);
    int extractToFolder(const std::vector<DeliverySummary>& chosen);
    int extractToStdout(const std::vector<DeliverySummary>& chosen);
    void progress();

    // A reference: the options must outlive the sink.
    const ReadOptions& o_;
    std::vector<Written> written_ = one(); // mark 0 is no output
    // Complete, unrefused deliveries that no later record is expected to deselect; at two, scratch
    // files are no longer made.
    std::size_t surelyOnStdout_ = 0;
    std::size_t done_ = 0;
    std::size_t seen_ = 0;
    std::uint64_t doneBytes_ = 0;
    ProgressLine progress_;
};

// A document that would fill the disk, or is larger than anyone asked
// for, is never inflated onto it.
std::string ExtractSink::refusal(const DeliverySummary& d) const {
    const auto declared = static_cast<std::uint64_t>(d.figures.uncompressedSize);
    const std::string size = "the document has " + std::to_string(declared) + " bytes, ";
    if (declared > o_.maxSize)
        return size + "more than --max-size " + std::to_string(o_.maxSize);
    const std::u16string folder = o_.toStdout ? platform::tempDirectory() : wide(o_.output);
    std::uint64_t free = 0;
    // When the free space cannot be read nothing is refused for it; a full disk then shows as a
    // write error. Space is measured anew for each delivery, so documents already extracted count
    // as used.
    if (platform::freeSpace(folder, free) == 0 && declared > free)
        return size + "more than the " + std::to_string(free) + " bytes free in " + toUtf8(folder);
    return {};
}

void ExtractSink::delivery(DeliverySummary& d, DeliveryDocument& document) {
    seen_ = document.completed();
    // Returning true lets the inflating run on to the end, so a document that is not written is
    // still checked.
    const Inflater::Output nowhere = [](std::string_view) { return true; };
    Written w;
    w.refused = refusal(d);
    // Two deliveries that stay selected make --stdout a usage error: no
    // more of them need a scratch file.
    const bool checkOnly = !w.refused.empty() || (o_.toStdout && surelyOnStdout_ >= 2);
    platform::NewFile folderFile;
    if (checkOnly) {
        // Checked only: nothing is written.
    } else if (o_.toStdout) {
        // Only the end tells which delivery is the one selected.
        w.scratch = std::make_unique<platform::ScratchFile>();
        // The scratch object stays even when its creation fails, so writeToStdout reports this
        // error and not that the document was not kept.
        if (const std::uint32_t error = w.scratch->create())
            w.error = error;
    } else {
        // The process id keeps two runs into one folder apart, and the index keeps this run's
        // files apart: process 4711 with three entries so far makes ".zvread-4711-3.part".
        w.temporary = joinPath(o_.output, ".zvread-" + std::to_string(platform::processId()) + "-" +
                                              std::to_string(written_.size()) + ".part");
        // With the name cleared, a file that this run could not create is neither moved nor
        // deleted later.
        if (const std::uint32_t error = folderFile.create(wide(w.temporary))) {
            w.error = error;
            w.temporary.clear();
        }
    }
    const Inflater::Output output = [&](std::string_view chunk) {
        const std::uint32_t error = o_.toStdout ? w.scratch->write(chunk.data(), chunk.size())
                                                : folderFile.write(chunk.data(), chunk.size());
        w.bytes += chunk.size();
        if (error != 0)
            w.error = error;
        return error == 0;
    };
    // Inflated in either case: a failed file must not cost the delivery its check, and complete()
    // is asked further down.
    if (w.error == 0 && !checkOnly)
        document.inflate(output);
    else
        document.inflate(nowhere);
    // Closed before end() moves the file. Closing can fail too, but an earlier error is the one to
    // report.
    if (!o_.toStdout && !checkOnly)
        if (const std::uint32_t error = folderFile.close(); error != 0 && w.error == 0)
            w.error = error;
    if (o_.toStdout && d.complete() && w.refused.empty() && surelySelected(o_, d))
        ++surelyOnStdout_;
    // The index of the entry pushed next, so it is taken before the push. After the move w is
    // spent, and the bytes are read from written_.back().
    d.output = written_.size();
    written_.push_back(std::move(w));
    ++done_;
    doneBytes_ += written_.back().bytes;
    progress();
}

// A delivery is counted once its records are found: the total is what the
// source held so far.
void ExtractSink::progress() {
    if (o_.toStdout || done_ < 2)
        return;
    progress_.show(std::to_string(done_) + " of " + counted(seen_, "delivery", "deliveries") +
                   " found so far extracted, " + counted(doneBytes_, "byte", "bytes"));
}

// One delivery's failure does not stop the rest: each is named, the code becomes kReadIncomplete
// and the loop goes on. The delivery's own verdict comes before a refusal, and a refusal before a
// write error.
int ExtractSink::extractToFolder(const std::vector<DeliverySummary>& chosen) {
    int code = kReadOk;
    std::size_t count = 0;
    std::size_t already = 0;
    for (const DeliverySummary& d : chosen) {
        Written& w = written_[d.output];
        const std::string target = joinPath(o_.output, documentName(d));
        if (!d.complete()) {
            say(who(d) + ": " + d.verdict + "; no document written");
            code = kReadIncomplete;
        } else if (!w.refused.empty()) {
            say(who(d) + ": " + w.refused + "; no document written");
            code = kReadIncomplete;
        } else if (w.error != 0) {
            say("cannot write " + target + " (" + errorText(w.error) + ")");
            code = kReadIncomplete;
        } else if (const std::uint32_t error = platform::moveFileNoReplace(wide(w.temporary), wide(target))) {
            // An archive run again finds what it has already.
            if (platform::alreadyExists(error) && sameContent(w.temporary, target)) {
                // The same bytes are there already, so this is no failure and the exit code stays;
                // the temporary is deleted below.
                ++already;
                if (o_.verbose)
                    say(target + " exists with the same document");
            } else {
                say(platform::alreadyExists(error) ? target + " exists; not overwritten"
                                                   : "cannot write " + target + " (" + errorText(error) + ")");
                code = kReadIncomplete;
            }
        } else {
            // After the move nothing is left under the temporary name, so there is nothing to
            // delete.
            w.temporary.clear();
            ++count;
        }
        if (!w.temporary.empty())
            platform::deleteFile(wide(w.temporary));
        w.temporary.clear();
    }
    if (count > 0)
        say(std::to_string(count) + (count == 1 ? " document" : " documents") + " written to " + o_.output);
    if (already > 0 && o_.verbose)
        say(std::to_string(already) + (already == 1 ? " document was" : " documents were") + " there already");
    return code;
}

// Only a complete delivery's own bytes: the others are named and make the
// exit code, but do not stand in the way of the one that can be written.
int ExtractSink::extractToStdout(const std::vector<DeliverySummary>& chosen) {
    const DeliverySummary* one = nullptr;
    std::size_t complete = 0;
    for (const DeliverySummary& d : chosen)
        if (d.complete() && written_[d.output].refused.empty()) {
            one = &d;
            ++complete;
        }
    // Decided before a byte is written, so standard output stays empty on this error.
    if (complete > 1) {
        say("--stdout writes one delivery; " + std::to_string(complete) +
            " are selected (choose one with --run-id, --host, --since or --until)");
        return kReadUsage;
    }
    int code = kReadOk;
    for (const DeliverySummary& d : chosen) {
        if (&d == one)
            continue;
        const Written& w = written_[d.output];
        // A complete delivery that gets here has a refusal: without one it would be the one
        // skipped above.
        say(who(d) + ": " + (d.complete() ? w.refused : d.verdict) + "; no document written");
        code = kReadIncomplete;
    }
    // The selected document is written even when others were named as not written; the larger of
    // the two codes is returned.
    return one == nullptr ? code : std::max(code, writeToStdout(*one));
}

int ExtractSink::writeToStdout(const DeliverySummary& d) {
    Written& w = written_[d.output];
    if (!w.scratch) {
        // Two others seemed selected for good when it was read; a later
        // record spoiled them.
        say(who(d) + ": not kept while the source was read; no document written (select it alone)");
        return kReadIncomplete;
    }
    // An error from the extraction comes first and skips the copying. Otherwise the scratch file,
    // just written, must be read from its start.
    std::uint32_t error = w.error != 0 ? w.error : w.scratch->rewind();
    const std::unique_ptr<char[]> buffer(new char[kInputChunk]);
    while (error == 0) {
        std::size_t got = 0;
        error = w.scratch->read(buffer.get(), kInputChunk, got);
        // No error and no bytes is the end of the file.
        if (error != 0 || got == 0)
            break;
        error = platform::writeStandardOutput(std::string_view(buffer.get(), got));
    }
    if (error != 0) {
        say("cannot write the document to standard output (" + errorText(error) + ")");
        return kReadIncomplete;
    }
    return kReadOk;
}

} // namespace

int runExtract(const ReadOptions& options, const ReaderOutside& outside) {
    if (!options.toStdout) {
        // The folder named is made, with its parents, as mkdir -p makes it.
        std::error_code made;
        // The error is not looked at here: checkFolder decides whether the folder can be used.
        // Passing it keeps create_directories from throwing a filesystem error.
        std::filesystem::create_directories(std::filesystem::path(options.output), made);
        if (const std::uint32_t error = platform::checkFolder(wide(options.output))) {
            say("cannot open the output folder " + options.output + " (" + errorText(error) + ")");
            return kReadSourceFailed;
        }
    }
    ExtractSink sink(options);
    DeliveryReader reader(options, outside, sink);
    return reader.read();
}

} // namespace zv::reader
