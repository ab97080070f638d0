#pragma once
// The event log read back: its entries oldest first, from the local log, a
// folder of log files (one per host on a collector) or single log files.
// Every status is 0 on success, otherwise the system error code.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zv::platform {

class JournalReader {
public:
    JournalReader() = default;
    ~JournalReader();
    JournalReader(const JournalReader&) = delete;
    JournalReader& operator=(const JournalReader&) = delete;

    std::uint32_t openLocal();
    // A missing folder opens as a journal without files.
    std::uint32_t openDirectory(std::u16string_view path);
    std::uint32_t openFiles(const std::vector<std::u16string>& paths);
    // True when at least one journal file could be opened for reading.
    bool hasFiles() const;
    // From now on only entries that hold this "NAME=value".
    std::uint32_t addMatch(std::string_view fieldAndValue);
    // Moves to the next entry; `more` is false past the last.
    std::uint32_t next(bool& more);
    // The field's bytes without its name, at most `limit` of them (`cut`
    // tells when there were more); false when the entry has no such field.
    bool field(std::string_view name, std::size_t limit, std::string& value, bool& cut);
    // Every field of the entry in one pass, as "NAME=value" bytes, each cut
    // at `limit` bytes of its value; `take` is told the name, the value and
    // whether it was cut.
    template <typename Take>
    std::uint32_t fields(std::size_t limit, Take take) {
        std::uint32_t error = 0;
        startFields(limit);
        std::string_view name;
        std::string_view value;
        bool cut = false;
        while (nextField(limit, name, value, cut, error))
            take(name, value, cut);
        return error;
    }
    // The entry's place, as the journal's cursor text (its file's sequence
    // id inside).
    std::uint32_t cursor(std::string& text);
    // Moves so that next() gives the entry after the one `text` names;
    // `found` is false when the journal does not hold that entry, and next()
    // then starts at the beginning.
    std::uint32_t seekAfter(const std::string& text, bool& found);

    // Microseconds since 1970 at which the entry was written; 0 when unknown.
    std::uint64_t realtime();
    void close();

private:
    void startFields(std::size_t limit);
    bool nextField(std::size_t limit, std::string_view& name, std::string_view& value, bool& cut,
                   std::uint32_t& error);

    void* journal_ = nullptr;
};

} // namespace zv::platform
