#pragma once
// The reader binary run as a user runs it, and what its JSON lines say.

#include <map>
#include <string>
#include <vector>

#include "reader/SyntheticDelivery.h"
#include "support/RunProcess.h"

namespace zv::test {

std::string readerPath();

// `input` goes to standard input when given.
ProcessResult runReader(const std::vector<std::string>& arguments, const std::string* input = nullptr);

// Sends the entries to the journal from a process named as the tool; the
// journal sets their _ fields. `prefix` runs it as another account (for
// example setpriv and its options).
ProcessResult sendToJournal(const std::vector<JournalFields>& entries, const std::vector<std::string>& prefix = {});

// A query of the sqlite3 shell over a database; its output, the test
// failed when the shell fails.
std::string sqliteQuery(const std::string& db, const std::string& query);

// The text as one word of the shell.
std::string shellQuoted(const std::string& text);

// tests/reader/private-machine.sh: a command on a machine of its own.
std::string machineScript();

// The names in a folder, sorted.
std::vector<std::string> filesIn(const std::string& folder);

// One JSON object per line, flat: key to its raw JSON text (strings
// unquoted, without escapes beyond \" and \\).
using JsonLine = std::map<std::string, std::string>;
std::vector<JsonLine> parseJsonLines(const std::string& text);

} // namespace zv::test
