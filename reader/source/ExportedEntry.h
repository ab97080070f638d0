#pragma once
// A journal entry kept in the database until its delivery is complete: its
// kept fields in the journal's export format, which the reader reads back
// as it reads any export stream.

#include <string>
#include <string_view>

#include "reader/source/SourceEntry.h"

namespace zv::reader {

std::string exportEntry(const SourceEntry& entry);

// The entries of `bytes`, each handed to `take`; false when they do not read.
template <class Take>
bool readExportedEntries(std::string_view bytes, Take take);

} // namespace zv::reader

#include "reader/source/ExportStream.h"

namespace zv::reader {

template <class Take>
bool readExportedEntries(std::string_view bytes, Take take) {
    ExportStreamParser parser([&](const SourceEntry& entry) { take(entry); });
    return parser.feed(bytes) && parser.finish();
}

} // namespace zv::reader
