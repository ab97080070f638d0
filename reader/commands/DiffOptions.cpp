/*
 * Splits the command line in two: options of diff's own are read here, and the rest is collected
 * and handed to parseReadOptions under the command word list. isDiffCommand only looks for the
 * command word; parseDiffOptions walks the same arguments again and fills the options. Whether
 * documents, a database and another source may go together is checked after the walk, when both
 * halves are known, so their order on the command line does not matter.
 */
#include "reader/commands/DiffOptions.h"

namespace zv::reader {

namespace {

bool ownValue(std::string_view option) {
    return option == "--ignore" || option == "--ignore-file" || option == "--sqlite" || option == "--clickhouse" ||
           option == "--document";
}

// Without a "=" find gives npos and the whole argument is the name; "--ignore=Disk" gives
// "--ignore". The view points into the argument's own characters.
std::string_view optionName(std::string_view argument) {
    return argument.substr(0, argument.find('='));
}

// What a snapshot may cost: no source of its own.
bool isLimit(std::string_view option) {
    return option == "--max-size" || option == "--max-attribute" || option == "--max-value" ||
           option == "--max-array" || option == "--max-properties";
}

// The first argument that is neither an option nor an option's value.
std::size_t commandAt(const std::vector<std::string>& arguments) {
    // An option's separate value is stepped over: in "--sqlite diff" the word diff is a file name,
    // i moves past the end and no command is found.
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        if (a == "-")
            continue; // standard input as the source
        if (!a.starts_with("--") || a == "--")
            return a == "--" ? arguments.size() : i;
        if (a.find('=') == std::string::npos && (takesValue(a) || ownValue(a)))
            ++i;
    }
    return arguments.size();
}

} // namespace

bool isDiffCommand(const std::vector<std::string>& arguments) {
    const std::size_t at = commandAt(arguments);
    return at < arguments.size() && arguments[at] == "diff";
}

// Besides messages it returns the bare words help, version and diff, the last when the command
// word is missing. After any return but the empty one the options may be only partly filled.
std::string parseDiffOptions(const std::vector<std::string>& arguments, DiffOptions& o) {
    o = DiffOptions{};
    std::vector<std::string> passed;
    bool haveCommand = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        const std::string_view name = optionName(a);
        // Only the first diff is the command; a second one is a document's name.
        if (a == "diff" && !haveCommand) {
            haveCommand = true;
        } else if (!a.starts_with("-")) {
            o.documents.push_back(a);
        } else if (name == "--json" || name == "--all" || name == "--across-hosts") {
            if (name != a)
                return std::string(name) + " takes no value";
            (name == "--json" ? o.json : name == "--all" ? o.all : o.acrossHosts) = true;
        } else if (ownValue(name)) {
            std::string value;
            if (name != a) {
                value = a.substr(name.size() + 1);
            } else {
                if (i + 1 == arguments.size())
                    return a + " needs a value";
                // Taken whatever it looks like: after --ignore even --json is a value.
                value = arguments[++i];
            }
            if (value.empty())
                return std::string(name) + " needs a value";
            if (name == "--ignore")
                o.ignore.push_back(value);
            else if (name == "--document")
                o.documents.push_back(value);
            else if (name == "--ignore-file")
                o.ignoreFiles.push_back(value);
            else if (!o.sqlite.empty() || !o.clickhouse.empty())
                return "--sqlite or --clickhouse, once";
            else
                (name == "--sqlite" ? o.sqlite : o.clickhouse) = value;
        } else if (name == "--complete" || name == "--latest" || name == "--verbose" || name == "--output" ||
                   name == "--stdout") {
            return std::string(name) + " does not go with diff";
        } else if (name == "--help" || name == "-h") {
            return "help";
        } else if (name == "--version") {
            return "version";
        } else {
            // The source and its filters, read as list reads them.
            o.sourceGiven = o.sourceGiven || !isLimit(name);
            passed.push_back(a);
            // The value goes along with its option, or the next turn could take it for a document.
            if (name == a && takesValue(a) && i + 1 < arguments.size())
                passed.push_back(arguments[++i]);
        }
    }
    if (!haveCommand)
        return "diff";
    passed.push_back("list");
    if (std::string problem = parseReadOptions(passed, o.source); !problem.empty())
        return problem;
    if (o.source.command == Command::Help)
        return "help";
    if (!o.documents.empty() && o.documents.size() != 2)
        return "diff takes two documents, OLD and NEW, or a source";
    const bool database = !o.sqlite.empty() || !o.clickhouse.empty();
    // Limits leave sourceGiven alone, so "diff a b --max-size 5" passes here, while --host beside
    // two documents does not.
    if (!o.documents.empty() && (o.sourceGiven || database))
        return "diff takes two documents or a source, not both";
    if (database && o.source.source != SourceKind::Local)
        return std::string(o.sqlite.empty() ? "--clickhouse" : "--sqlite") + " is the source; it goes with no other";
    if (o.source.runIds.size() > 2)
        return "diff compares two snapshots: --run-id at most twice";
    if (o.source.hosts.size() > 2)
        return "diff compares a host's snapshots, or two hosts': --host at most twice";
    return {};
}

} // namespace zv::reader
