#pragma once
// Who may read the local journal: the journal files of this machine under
// /var/log/journal and /run/log/journal that this account may not read,
// and the groups whose members may. libsystemd leaves such files out
// without a word. Linux only (the reader): a POSIX half, no Windows one.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zv::platform {

struct JournalAccess {
    std::size_t unreadable = 0;      // files, or folders that cannot be listed
    std::uint32_t error = 0;         // the system's error of the first of them
    std::vector<std::string> groups; // that may read them, by name, sorted
};

JournalAccess localJournalAccess();

} // namespace zv::platform
