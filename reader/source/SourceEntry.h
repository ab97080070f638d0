#pragma once
// One journal entry, as far as the reader needs it: the fields that tell a
// delivery's records apart and carry their content, as the journal's bytes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zv::reader {

enum class Field : std::size_t {
    Identifier,
    Hostname,
    MachineId,
    Pid,
    RunId,
    EventId,
    Data,
    String1,
    // String2 ... String10 follow String1.
    Realtime = 17,
    // Set by the journal itself from the sender's credentials and /proc.
    Uid,
    Gid,
    Comm,
    Exe,
    BootId,
    Transport,
    Count
};

inline constexpr std::size_t kFieldCount = static_cast<std::size_t>(Field::Count);
// More than any field of a record holds; a longer field is kept cut.
inline constexpr std::size_t kFieldLimit = 65536;

// The journal's name of each field, in the order of Field.
std::string_view fieldName(Field field);
Field stringField(std::size_t number); // 1 to 10

struct SourceEntry {
    std::array<std::optional<std::string>, kFieldCount> fields;
    bool cut = false;              // some kept field was longer than kFieldLimit
    std::uint64_t realtime = 0;    // microseconds since 1970

    const std::optional<std::string>& get(Field f) const { return fields[static_cast<std::size_t>(f)]; }
    void set(Field f, std::string_view value) { fields[static_cast<std::size_t>(f)] = std::string(value); }
    void clear();
};

// The field of that journal name, when the reader keeps it.
std::optional<Field> keptField(std::string_view name);

} // namespace zv::reader
