/*
 * Maps between the Field enum and the journal's field names through one table indexed by the
 * enum's value, and empties an entry for reuse.
 */
#include "reader/source/SourceEntry.h"

#include "platform/JournalFields.h"

namespace zv::reader {

namespace {

namespace names = platform::journal;

// In the order of Field, as the event log on the journal writes them.
constexpr std::array<std::string_view, kFieldCount> kNames = {
    names::kIdentifier, names::kHostname,   names::kMachineId,  names::kPid,        names::kRunId,
    names::kEventId,    names::kData,       names::kStrings[0], names::kStrings[1], names::kStrings[2],
    names::kStrings[3], names::kStrings[4], names::kStrings[5], names::kStrings[6], names::kStrings[7],
    names::kStrings[8], names::kStrings[9], names::kRealtime,   names::kUid,        names::kGid,
    names::kComm,       names::kExe,        names::kBootId,     names::kTransport,
};
// Field spells out String1 alone, so this checks that the gap up to Realtime, 17 - 7 = 10, fits
// the strings in the table.
static_assert(static_cast<std::size_t>(Field::Realtime) - static_cast<std::size_t>(Field::String1) ==
              names::kStrings.size());

} // namespace

std::string_view fieldName(Field field) {
    return kNames[static_cast<std::size_t>(field)];
}

Field stringField(std::size_t number) {
    // Numbers count from 1: 1 gives index 7 and 10 gives 16. The range is not checked, and 11
    // would already be Realtime.
    return static_cast<Field>(static_cast<std::size_t>(Field::String1) + number - 1);
}

void SourceEntry::clear() {
    for (auto& f : fields)
        f.reset();
    cut = false;
    realtime = 0;
}

std::optional<Field> keptField(std::string_view name) {
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        if (kNames[i] == name)
            return static_cast<Field>(i);
    }
    return std::nullopt;
}

} // namespace zv::reader
