/*
 * Turns one journal entry into a DeliveryRecord and judges whether it is sound on its own.
 * readRecord copies the entry's fields and builds the key that groups records into a delivery, the
 * text its records must agree on, and a digest of the content. It then takes the record's number
 * and count from the binary header or, failing that, from the insertion strings, and compares the
 * two in a chain of checks. The first check that fails becomes the record's fault, and the piece
 * is filled in only when none did. isDeliveryEntry is a separate test by event source, which
 * readRecord does not repeat.
 */
#include "reader/source/DeliveryRecord.h"

#include "delivery/EventRecord.h"
#include "platform/Codepage.h"
#include "reader/common/Decimal.h"
#include "text/Utf.h"
#include "reader/common/Say.h"

namespace zv::reader {

namespace {

// The most records a delivery can have: sizes are signed 32-bit numbers.
constexpr std::uint64_t kMostRecords = (0x7FFFFFFFull + kEventPieceLength - 1) / kEventPieceLength;

// A missing field and an empty one look the same here, so callers that must tell them apart ask
// entry.get themselves. The static string gives the returned reference something that outlives the
// call.
const std::string& text(const SourceEntry& entry, Field field) {
    static const std::string none;
    const auto& value = entry.get(field);
    return value ? *value : none;
}

// Accepts 0 to 0x7FFFFFFF and leaves `value` alone on failure, so a figure that cannot be read
// keeps its default of 0.
bool number(std::string_view digits, std::int64_t& value) {
    std::uint64_t n = 0;
    if (!parseDecimal(digits, 10, n) || n > 0x7FFFFFFF)
        return false;
    value = static_cast<std::int64_t>(n);
    return true;
}

// "dd-dd-dd" or "dd:dd:dd".
bool stamp(std::string_view s, char separator) {
    // The length is tested first, which keeps the fixed indexes below within the text.
    if (s.size() != 8 || s[2] != separator || s[5] != separator)
        return false;
    for (const std::size_t i : {0u, 1u, 3u, 4u, 6u, 7u}) {
        if (s[i] < '0' || s[i] > '9')
            return false;
    }
    return true;
}

// Splits at runs of blanks, tabs and line ends, so " A  B\n" gives A and B, and a text of nothing
// but blanks gives no names.
std::vector<std::string> classNames(std::string_view text) {
    std::vector<std::string> names;
    std::size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r' || text[at] == '\n'))
            ++at;
        std::size_t end = at;
        while (end < text.size() && text[end] != ' ' && text[end] != '\t' && text[end] != '\r' && text[end] != '\n')
            ++end;
        if (end > at)
            names.emplace_back(text.substr(at, end - at));
        at = end;
    }
    return names;
}

// Takes the hash so far and returns the next, so several texts can be chained into one digest. The
// cast matters: where char is signed, a byte from 0x80 up would be sign-extended and change the
// upper bits too.
std::uint64_t fnv1a(std::uint64_t hash, std::string_view bytes) {
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001B3ull;
    }
    return hash;
}

// The header's eight bytes of a text, as the delivery made them.
std::string headerText(const std::string& utf8) {
    // Cut to eight UTF-16 units before the conversion, then brought to exactly eight bytes: a
    // shorter text is filled with zeros, a longer conversion is cut.
    std::string bytes = platform::wideToAnsi(std::u16string_view(fromUtf8(utf8)).substr(0, 8));
    bytes.resize(8, '\0');
    return bytes;
}

// Shows "?" for number 0, so readRecord must settle r.number before it calls this.
std::string fault(const DeliveryRecord& r, const std::string& what) {
    return "record " + (r.number != 0 ? std::to_string(r.number) : std::string("?")) + ": " + what;
}

} // namespace

bool isDeliveryEntry(const SourceEntry& entry) {
    static const std::string source = toUtf8(kEventSourceName);
    const auto& identifier = entry.get(Field::Identifier);
    return identifier && *identifier == source;
}

bool isRunId(std::string_view text) {
    if (text.size() != 32)
        return false;
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

DeliveryRecord readRecord(const SourceEntry& entry) {
    DeliveryRecord r;
    r.hostname = text(entry, Field::Hostname);
    r.sender = senderOf(entry);
    r.realtime = entry.realtime;
    const auto& runId = entry.get(Field::RunId);
    if (runId)
        r.runId = *runId;

    // Sized 11 so that s[n] is insertion string n; s[0] stays empty. The others are views, not
    // copies.
    std::array<std::string_view, 11> s{};
    for (std::size_t n = 1; n <= 10; ++n)
        s[n] = text(entry, stringField(n));
    RunFigures& f = r.figures;
    f.date = std::string(s[8]);
    f.time = std::string(s[9]);
    if (entry.get(stringField(10)))
        f.failedClasses = classNames(s[10]);

    // A delivery is one sender's: the run's identifier only within the
    // process that wrote it, as anyone who reads the journal can copy it.
    // Older records without one by who wrote them when.
    const Sender& who = r.sender;
    // The zero bytes keep neighbouring parts apart: without them, boot "1" with pid "23" would
    // give the same key as boot "12" with pid "3".
    r.key = who.machineId + '\0' + who.bootId + '\0' + who.pid + '\0';
    // The letters R and F keep a run identifier from ever matching a date and time.
    if (runId)
        r.key += "R" + *runId;
    else
        r.key += "F" + f.date + '\0' + f.time;

    r.shared = text(entry, Field::EventId);
    // String 7 is left out because it is the record's own number and differs within a delivery.
    // The sign before each string tells an empty one (+) from a missing one (-), which text()
    // makes equal.
    for (const std::size_t n : {1u, 2u, 3u, 4u, 5u, 6u, 8u, 9u, 10u}) {
        r.shared += '\0';
        r.shared += entry.get(stringField(n)) ? "+" : "-";
        r.shared += s[n];
    }

    const auto& data = entry.get(Field::Data);
    std::int64_t count = 0;
    std::int64_t recordNumber = 0;
    // Stops at the first string that is not a number; the figures after it stay 0.
    const bool figuresRead = number(s[1], f.uncompressedSize) && number(s[2], f.compressedSize) &&
                             number(s[3], f.queries) && number(s[4], f.instances) && number(s[5], f.properties) &&
                             number(s[6], count) && number(s[7], recordNumber);
    EventRecordHeader header;
    const bool headerRead = data && header.read(*data);
    // The header is preferred and the strings stand in for it, so that even a record found faulty
    // below can have a number and count.
    if (headerRead) {
        r.number = header.record();
        r.count = header.recordCount();
    } else if (figuresRead) {
        r.number = static_cast<std::uint32_t>(recordNumber);
        r.count = static_cast<std::uint32_t>(count);
    }
    // The count is settled first because the number is measured against it. Record 5 of 4 becomes
    // number 0 of 4, and an impossible count of 0 makes the number 0 as well.
    if (r.count > kMostRecords)
        r.count = 0;
    if (r.number > r.count)
        r.number = 0;
    // `shared` lacks the record number, so string 7 is hashed in separately. Missing data adds
    // nothing to the hash.
    r.digest = fnv1a(fnv1a(fnv1a(0xCBF29CE484222325ull, r.shared), s[7]), data ? *data : std::string_view());

    // The order matters: the first failure is the one reported, and later tests rely on earlier
    // ones. `data` is used once it is known to exist, the header once it was read, and count and
    // recordNumber once the strings were parsed.
    if (!data)
        r.fault = fault(r, "no data");
    else if (entry.cut)
        r.fault = fault(r, "a field longer than a record has");
    else if (!headerRead)
        r.fault = fault(r, "no record header");
    else if (runId && !isRunId(*runId))
        r.fault = fault(r, std::string(fieldName(Field::RunId)) + " is not 32 hexadecimal digits");
    else if (!figuresRead || !stamp(f.date, '-') || !stamp(f.time, ':'))
        r.fault = fault(r, "insertion strings malformed");
    else if (header.recordCount() != static_cast<std::uint64_t>(count) ||
             header.record() != static_cast<std::uint64_t>(recordNumber))
        r.fault = fault(r, "header says record " + std::to_string(header.record()) + " of " +
                               std::to_string(header.recordCount()) + ", strings say " + std::string(s[7]) +
                               " of " + std::string(s[6]));
    else if (header.recordCount() != eventRecordCount(static_cast<std::uint64_t>(f.compressedSize)))
        r.fault = fault(r, counted(header.recordCount(), "record", "records") + " declared, a compressed size of " +
                               counted(static_cast<std::uint64_t>(f.compressedSize), "byte", "bytes") + " makes " +
                               std::to_string(eventRecordCount(static_cast<std::uint64_t>(f.compressedSize))));
    else if (r.count == 0 || r.number == 0)
        r.fault = fault(r, "record " + std::to_string(header.record()) + " of " +
                               std::to_string(header.recordCount()) + " cannot be");
    else if (header.pieceLength() != data->size() - kEventHeaderLength || header.pieceLength() == 0 ||
             header.pieceLength() > kEventPieceLength)
        r.fault = fault(r, "header says a piece of " + counted(header.pieceLength(), "byte", "bytes") + ", " +
                               std::to_string(data->size() - kEventHeaderLength) + " there");
    else if (header.date() != headerText(f.date) || header.time() != headerText(f.time))
        r.fault = fault(r, "header date or time differs from the strings");

    // A faulty record keeps an empty piece, so its bytes cannot end up in a document.
    if (r.fault.empty())
        r.piece = data->substr(kEventHeaderLength);
    return r;
}

} // namespace zv::reader
