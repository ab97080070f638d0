#pragma once
// Who sent a journal entry, as the journal itself says: the fields that
// journald sets from the sender's credentials and /proc, and drops when a
// client sends them. Anyone may write entries of the event source; only
// those the tool wrote are deliveries.

#include <cstdint>
#include <string>

#include "reader/source/SourceEntry.h"

namespace zv::reader {

struct Sender {
    std::string uid;
    std::string gid;
    std::string pid;
    std::string comm;
    std::string exe;
    std::string bootId;
    std::string machineId;
    std::string transport;
};

Sender senderOf(const SourceEntry& entry);

// True when the entry came through the journal's native protocol from a
// process of account `uid` that, where the journal could tell, was the
// tool. The journal misses _COMM and _EXE of a sender that has exited
// already; their absence never rejects an entry.
bool isToolSender(const Sender& sender, std::uint32_t uid);

} // namespace zv::reader
