#pragma once
// The names of the journal fields of an event record: those the event log
// on the journal writes (platform/standin/EventLog.cpp) and those the
// journal adds of its own, which the reader of the deliveries reads back.

#include <array>
#include <cstddef>
#include <string_view>

namespace zv::platform::journal {

// Written with each record.
inline constexpr std::string_view kIdentifier = "SYSLOG_IDENTIFIER"; // the event source
inline constexpr std::string_view kPriority = "PRIORITY";
inline constexpr std::string_view kEventType = "EVENT_TYPE";
inline constexpr std::string_view kEventId = "EVENT_ID";
inline constexpr std::string_view kEventCode = "EVENT_CODE"; // the low 16 bits of the event id
inline constexpr std::string_view kEventCategory = "EVENT_CATEGORY";
inline constexpr std::string_view kRunId = "RUN_ID"; // the delivery the record is of
inline constexpr std::string_view kMessage = "MESSAGE";
inline constexpr std::string_view kData = "DATA"; // the binary data
// The insertion strings, in their order; a record has no more.
inline constexpr std::array<std::string_view, 10> kStrings = {
    "STRING_1", "STRING_2", "STRING_3", "STRING_4", "STRING_5",
    "STRING_6", "STRING_7", "STRING_8", "STRING_9", "STRING_10",
};

// Set by the journal itself, from the sender's credentials and /proc, and
// the time it took the entry.
inline constexpr std::string_view kHostname = "_HOSTNAME";
inline constexpr std::string_view kMachineId = "_MACHINE_ID";
inline constexpr std::string_view kPid = "_PID";
inline constexpr std::string_view kUid = "_UID";
inline constexpr std::string_view kGid = "_GID";
inline constexpr std::string_view kComm = "_COMM";
inline constexpr std::string_view kExe = "_EXE";
inline constexpr std::string_view kBootId = "_BOOT_ID";
inline constexpr std::string_view kTransport = "_TRANSPORT";
inline constexpr std::string_view kRealtime = "__REALTIME_TIMESTAMP";

} // namespace zv::platform::journal
