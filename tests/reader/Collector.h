#pragma once
// A collector's journal folder, made as systemd-journal-remote makes it
// from uploads: each export stream arrives over a connection of its own
// and the collector splits what it receives by host. No collector keeps
// running: each connection is handed to one journal-remote process, which
// ends when the stream does.

#include <string>
#include <vector>

namespace zv::test {

inline constexpr const char* kJournalRemote = "/lib/systemd/systemd-journal-remote";

// Empty on success; otherwise what went wrong.
std::string collectStreams(const std::string& folder, const std::vector<std::string>& streams);

// One journal file written from one export stream (split mode none).
std::string writeJournalFile(const std::string& file, const std::string& stream);

} // namespace zv::test
