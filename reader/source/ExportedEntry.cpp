/*
 * Writes the fields an entry has in the export format's binary form, then its time as a text line
 * and the empty line that ends the entry, so that ExportStreamParser can read it back.
 */
#include "reader/source/ExportedEntry.h"

namespace zv::reader {

std::string exportEntry(const SourceEntry& entry) {
    std::string out;
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        const auto field = static_cast<Field>(i);
        const std::optional<std::string>& value = entry.fields[i];
        if (field == Field::Realtime || !value)
            continue;
        // The binary form holds any bytes: a length, then the value.
        out += fieldName(field);
        out += '\n';
        std::uint64_t size = value->size();
        // Lowest byte first, as the parser expects: 261 becomes 05 01 and six zeros.
        for (int b = 0; b < 8; ++b, size >>= 8)
            out += static_cast<char>(size & 0xFF);
        out += *value;
        out += '\n';
    }
    out += std::string(fieldName(Field::Realtime)) + "=" + std::to_string(entry.realtime) + "\n\n";
    return out;
}

} // namespace zv::reader
