#pragma once
// The deliveries of a source: the local journal, a folder of journal files
// (a collector's), journal files, or the journal's export stream on
// standard input. Records of the tool's account are gathered into
// deliveries, each handed to the sink as soon as its records are all
// there; the selected ones follow once the whole source has been read.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Journal.h"
#include "reader/common/ReaderOutside.h"
#include "reader/source/Deliveries.h"
#include "reader/source/DeliverySink.h"
#include "reader/source/Inflater.h"
#include "reader/source/SourceEntry.h"
#include "reader/source/SourceOptions.h"

namespace zv::reader {

class DeliveryReader {
public:
    DeliveryReader(const SourceOptions& options, const ReaderOutside& outside, DeliverySink& sink);

    // An entry kept from an earlier run, taken before the source is read.
    void take(const SourceEntry& entry);
    // Reads the source; the larger of its code and the sink's.
    int read();

private:
    class Document;

    void finishDelivery(DeliverySummary& d, const std::vector<std::string>& pieces);
    bool inflateTo(DeliverySummary& d, const std::vector<std::string>& pieces, const Inflater::Output& output);
    int readJournal();
    // False when no file of the local journal can be read; files this
    // account may not read are said.
    bool localReadable(const platform::JournalReader& journal);
    // `key`: what the file's cursor is kept under.
    int readEntries(platform::JournalReader& journal, const std::string& name, const std::string& key);
    std::string placeOf(const std::string& file, const std::string& key);
    // Each file on its own, from where the sink says the last read stopped.
    std::vector<std::string> oldestFirst(const std::vector<std::string>& files);
    int readFilesOnwards(const std::vector<std::string>& files);
    std::uint32_t matchDeliveries(platform::JournalReader& journal);
    // False, with the reason on standard error, for a journal file that
    // cannot be opened.
    bool readable(const std::string& file);
    int readStream();

    const SourceOptions& o_;
    const ReaderOutside& outside_;
    DeliverySink& sink_;
    Deliveries deliveries_;
    Inflater inflater_;
    std::string zlibProblem_;
    bool sourceProblem_ = false; // a part of the source could not be read
    std::size_t ignored_ = 0;
    std::string firstIgnored_;
    std::size_t completed_ = 0;
};

} // namespace zv::reader
