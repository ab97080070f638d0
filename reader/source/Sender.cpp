/*
 * Copies the sender's fields out of a journal entry and judges from them whether the tool wrote
 * it. A field the entry lacks becomes an empty string, which the judgement accepts for the
 * program's name and path but not for the transport.
 */
#include "reader/source/Sender.h"

#include <string_view>

#include "reader/common/Decimal.h"

namespace zv::reader {

namespace {

constexpr std::string_view kToolName = "ZvTarnwick";
// /proc's word for a program file replaced while it runs, as by an upgrade.
constexpr std::string_view kDeleted = " (deleted)";

const std::string& text(const SourceEntry& entry, Field field) {
    static const std::string none;
    const auto& value = entry.get(field);
    return value ? *value : none;
}

bool namesTool(std::string_view exe) {
    // Cut before the comparison, so "/usr/bin/ZvTarnwick (deleted)" still yields the bare name.
    if (exe.ends_with(kDeleted))
        exe.remove_suffix(kDeleted.size());
    const std::size_t slash = exe.rfind('/');
    return exe.substr(slash == std::string_view::npos ? 0 : slash + 1) == kToolName;
}

} // namespace

Sender senderOf(const SourceEntry& entry) {
    Sender s;
    s.uid = text(entry, Field::Uid);
    s.gid = text(entry, Field::Gid);
    s.pid = text(entry, Field::Pid);
    s.comm = text(entry, Field::Comm);
    s.exe = text(entry, Field::Exe);
    s.bootId = text(entry, Field::BootId);
    s.machineId = text(entry, Field::MachineId);
    s.transport = text(entry, Field::Transport);
    return s;
}

bool isToolSender(const Sender& s, std::uint32_t uid) {
    std::uint64_t n = 0;
    // Compared in 64 bits, so a number past 32 bits cannot wrap onto the account's.
    if (!parseDecimal(s.uid, 10, n) || n != uid || s.transport != "journal")
        return false;
    return (s.comm.empty() || s.comm == kToolName) && (s.exe.empty() || namesTool(s.exe));
}

} // namespace zv::reader
