#pragma once
// The command line of the reader's diff: two document files, or a source
// of the reader with its filters, and what the report leaves out and how
// it is written.

#include <string>
#include <vector>

#include "reader/commands/ReadOptions.h"

namespace zv::reader {

struct DiffOptions {
    std::vector<std::string> documents; // OLD and NEW, or none
    bool json = false;
    bool acrossHosts = false;             // a pair of two hosts compared all the same
    bool all = false;                     // the shipped list left out
    std::vector<std::string> ignore;      // "Class" or "Class.Property"
    std::vector<std::string> ignoreFiles; // more lists in the same format
    std::string sqlite;                   // the database that load wrote: a file,
    std::string clickhouse;               // or ClickHouse's, as load --clickhouse takes it
    ReadOptions source;                   // the source and its filters
    bool sourceGiven = false;
};

// Whether the arguments (argv[1] on) name the diff command.
bool isDiffCommand(const std::vector<std::string>& arguments);

// Empty when the arguments make a diff; otherwise what is wrong.
std::string parseDiffOptions(const std::vector<std::string>& arguments, DiffOptions& options);

} // namespace zv::reader
