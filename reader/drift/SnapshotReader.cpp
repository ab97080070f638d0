#include "reader/drift/SnapshotReader.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "platform/System.h"
#include "reader/common/Shown.h"
#include "reader/source/DeliveryText.h"
#include "reader/source/SnapshotLimits.h"
#include "text/AsciiCase.h"
#include "text/Utf.h"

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

bool digitsAt(std::u16string_view text, std::size_t at, std::size_t count) {
    if (text.size() < at + count)
        return false;
    for (std::size_t i = at; i < at + count; ++i)
        if (text[i] < u'0' || text[i] > u'9')
            return false;
    return true;
}

// The host and the time come with the document: the computer system's
// name, else the server that its instances name (the computer name, cut
// and in capitals); its header names the file's time-stamped name.
void learn(SnapshotSource& source, const document::DocumentParser& parser, const document::ParsedInstance& i) {
    if (!source.hostFromSystem && equalsIgnoringAsciiCase(i.className, u"ZVX_ComputerSystem"))
        for (const document::ParsedProperty& p : i.properties)
            if (equalsIgnoringAsciiCase(p.name, u"Name") && !p.null && p.values.size() == 1) {
                source.snapshot.host = toUtf8(p.values.front());
                source.hostFromSystem = true;
            }
    if (source.snapshot.host.empty() && !i.server.empty())
        source.snapshot.host = toUtf8(i.server);
    if (source.snapshot.time.empty())
        source.snapshot.time = timeOfFileName(parser.fileName());
}

} // namespace

std::string timeOfFileName(std::u16string_view name) {
    const std::size_t slash = name.find_last_of(u"/\\");
    if (slash != std::u16string_view::npos)
        name.remove_prefix(slash + 1);
    constexpr std::u16string_view kPrefix = u"ZvTarnwick-";
    if (!name.starts_with(kPrefix))
        return {};
    name.remove_prefix(kPrefix.size());
    if (!digitsAt(name, 0, 8) || name.size() < 15 || name[8] != u'-' || !digitsAt(name, 9, 6))
        return {};
    const std::string d = toUtf8(name.substr(0, 15));
    return d.substr(0, 4) + "-" + d.substr(4, 2) + "-" + d.substr(6, 2) + " " + d.substr(9, 2) + ":" +
           d.substr(11, 2) + ":" + d.substr(13, 2);
}

bool describeDocument(const std::string& file, SnapshotSource& source, std::string& problem) {
    source = SnapshotSource{};
    source.file = file;
    source.snapshot.source = file;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) {
        problem = "cannot read " + printable(file) + " (" + (ec ? ec.message() : std::string("not a regular file")) + ")";
        return false;
    }
    source.size = std::filesystem::file_size(file, ec);
    return true;
}

SnapshotSource describeDelivery(const KeptDelivery& delivery) {
    const DeliverySummary& d = delivery.summary;
    SnapshotSource source;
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
    document::DocumentParser* active = nullptr;
    document::DocumentParser parser(
        [&](const document::ParsedInstance& i) {
            learn(source, *active, i);
            sink(i);
            return true;
        },
        limits);
    active = &parser;
    const std::string& name = source.snapshot.source;
    const auto notWhole = [&] {
        problem = name + (parser.refusedBy() != document::DocumentLimit::None
                              ? ": refused: " + refusal(parser)
                              : ": not a whole document (" + parser.error() + ")");
        return ReadResult::Incomplete;
    };
    if (source.delivery != nullptr && source.size > limits.documentBytes) {
        parser.refuse(document::DocumentLimit::Document, "a document longer than " +
                                                             std::to_string(limits.documentBytes) + " bytes (" +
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
        if (stopped)
            return notWhole();
        if (!inflated.empty()) {
            problem = name + ": inconsistent: " + inflated;
            return ReadResult::Incomplete;
        }
    }
    if (!parser.finish())
        return notWhole();
    if (source.snapshot.time.empty())
        source.snapshot.time = timeOfFileName(parser.fileName());
    if (source.snapshot.time.empty())
        source.snapshot.time = timeOfFileName(fromSystemBytes(source.file));
    return ReadResult::Read;
}

} // namespace zv::reader::drift
