/*
 * Turns a document into journal entries and entries into an export stream. The document is
 * compressed with zlib and cut into pieces, and each piece goes behind a binary header into one
 * entry's DATA field. Tests change the entries between deliveryEntries and exportStream. Header
 * layout, record count and piece lengths come from the delivery code itself.
 */
#include "reader/SyntheticDelivery.h"

#include <zlib.h>

#include "delivery/EventRecord.h"

namespace zv::test {

std::string* JournalFields::find(const std::string& name) {
    for (auto& [n, v] : fields)
        if (n == name)
            return &v;
    return nullptr;
}

void JournalFields::set(const std::string& name, const std::string& value) {
    // An existing field keeps its place in the list, so a changed value does not alter the order
    // in the export.
    if (std::string* v = find(name))
        *v = value;
    else
        fields.emplace_back(name, value);
}

void JournalFields::remove(const std::string& name) {
    std::erase_if(fields, [&](const auto& field) { return field.first == name; });
}

std::string noisyDocument(std::size_t size, unsigned seed) {
    std::string text = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<CIM>\r\n";
    // Unsigned arithmetic wraps by definition, so a seed gives the same text on each run. Letters
    // are taken from bit 16 up because the low bits of such a generator repeat quickly. With 16
    // letters a byte carries 4 bits.
    unsigned state = seed * 2654435761u + 1;
    while (text.size() < size) {
        state = state * 1103515245u + 12345u;
        text += static_cast<char>('A' + (state >> 16) % 16);
        if ((state >> 8) % 61 == 0)
            text += "\r\n";
    }
    return text + "</CIM>\r\n";
}

std::vector<JournalFields> deliveryEntries(const SyntheticRun& run) {
    // compressBound gives the largest possible result. compress2 takes length as the room
    // available and sets it to the bytes written, and the string is then cut to that.
    uLongf length = compressBound(static_cast<uLong>(run.document.size()));
    std::string compressed(length, '\0');
    compress2(reinterpret_cast<Bytef*>(compressed.data()), &length,
              reinterpret_cast<const Bytef*>(run.document.data()), static_cast<uLong>(run.document.size()), 9);
    compressed.resize(length);

    const auto count = static_cast<std::uint32_t>(eventRecordCount(compressed.size()));
    EventRecordHeader header;
    header.setRecordCount(count);
    header.setDate(run.date);
    header.setTime(run.time);
    const bool failures = !run.failedClasses.empty();
    std::vector<JournalFields> entries;
    for (std::uint32_t n = 1; n <= count; ++n) {
        const std::uint32_t piece = eventPieceLength(compressed.size(), n);
        // One header serves all records; only the number and the piece length change from one to
        // the next.
        header.setRecord(n);
        header.setPieceLength(piece);
        JournalFields e;
        // Records lie one microsecond apart: record 1 has run.realtime, record 3 has run.realtime
        // + 2.
        e.set("__REALTIME_TIMESTAMP", std::to_string(run.realtime + n - 1));
        e.set("_MACHINE_ID", run.machineId);
        e.set("_HOSTNAME", run.hostname);
        e.set("_PID", run.pid);
        e.set("_UID", run.uid);
        e.set("_GID", run.uid);
        // An empty value means no field at all, as when the journal could not learn it.
        if (!run.comm.empty())
            e.set("_COMM", run.comm);
        if (!run.exe.empty())
            e.set("_EXE", run.exe);
        e.set("_BOOT_ID", run.bootId);
        e.set("_TRANSPORT", run.transport);
        e.set("SYSLOG_IDENTIFIER", "Zv Tarnwick");
        e.set("PRIORITY", failures ? "4" : "6");
        e.set("EVENT_ID", std::to_string(failures ? kWarningEventId : kInformationEventId));
        const std::string strings[] = {std::to_string(run.document.size()), std::to_string(compressed.size()),
                                       "3", "40", "500", std::to_string(count), std::to_string(n), run.date,
                                       run.time, run.failedClasses};
        // STRING_10, the failed classes, exists only when there are failures.
        for (std::size_t i = 0; i < (failures ? 10u : 9u); ++i)
            e.set("STRING_" + std::to_string(i + 1), strings[i]);
        if (!run.runId.empty())
            e.set("RUN_ID", run.runId);
        const auto& bytes = header.bytes();
        // Piece n starts at (n - 1) full piece lengths: record 1 at 0, record 2 at
        // kEventPieceLength.
        e.set("DATA", std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()) +
                          compressed.substr((n - 1) * static_cast<std::size_t>(kEventPieceLength), piece));
        e.set("MESSAGE", "Zv Tarnwick record " + std::to_string(n));
        entries.push_back(std::move(e));
    }
    return entries;
}

std::string exportStream(const std::vector<JournalFields>& entries) {
    std::string out;
    for (const JournalFields& e : entries) {
        for (const auto& [name, value] : e.fields) {
            bool binary = false;
            // Without the cast, bytes from 0x80 up would be negative where char is signed, and
            // UTF-8 text would go out as binary.
            for (const char c : value)
                binary = binary || static_cast<unsigned char>(c) < 0x20;
            if (!binary) {
                out += name + "=" + value + "\n";
                continue;
            }
            out += name + "\n";
            // The length is 8 bytes, lowest first: 300 becomes 2C 01 and six zero bytes.
            std::uint64_t length = value.size();
            for (int i = 0; i < 8; ++i, length >>= 8)
                out += static_cast<char>(length & 0xFF);
            out += value + "\n";
        }
        // The empty line ends the entry.
        out += "\n";
    }
    return out;
}

} // namespace zv::test
