#include "reader/source/SourceEntry.h"

namespace zv::reader {

namespace {

constexpr std::array<std::string_view, kFieldCount> kNames = {
    "SYSLOG_IDENTIFIER", "_HOSTNAME", "_MACHINE_ID", "_PID",      "RUN_ID",    "EVENT_ID",
    "DATA",              "STRING_1",  "STRING_2",    "STRING_3",  "STRING_4",  "STRING_5",
    "STRING_6",          "STRING_7",  "STRING_8",    "STRING_9",  "STRING_10", "__REALTIME_TIMESTAMP",
    "_UID",              "_GID",      "_COMM",       "_EXE",      "_BOOT_ID",  "_TRANSPORT",
};

} // namespace

std::string_view fieldName(Field field) {
    return kNames[static_cast<std::size_t>(field)];
}

Field stringField(std::size_t number) {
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
