/*
 * Starts the reader, the journal sender and the sqlite3 shell as child processes and turns their
 * output into values a test can compare. Standard input travels through a file: runReader and
 * sendToJournal write it into a TempFolder of their own and pass its path to runProcess in the
 * options. No state is kept here between calls.
 */
#include "reader/ReaderRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "support/Files.h"
#include "support/TempFolder.h"

namespace zv::test {

std::string readerPath() {
    return ZV_READER_PATH;
}

ProcessResult runReader(const std::vector<std::string>& arguments, const std::string* input) {
    // Declared first, so that the folder holding the input file outlives the run. A null `input`
    // writes no file, while an empty string still writes an empty one.
    TempFolder scratch;
    RunOptions options;
    if (input != nullptr) {
        options.standardInput = scratch.file("stdin");
        writeBytes(options.standardInput, *input);
    }
    std::vector<std::string> argv{readerPath()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return runProcess(argv, options);
}

ProcessResult sendToJournal(const std::vector<JournalFields>& entries, const std::vector<std::string>& prefix) {
    TempFolder scratch;
    RunOptions options;
    options.standardInput = scratch.file("stream");
    writeBytes(options.standardInput, exportStream(entries));
    std::vector<std::string> argv = prefix;
    argv.push_back(ZV_SENDER_PATH);
    return runProcess(argv, options);
}

// Nothing is special inside single quotes, so a quote in the text closes the word, adds \' outside
// it and opens it again: it's becomes 'it'\''s', and empty text becomes ''.
std::string shellQuoted(const std::string& text) {
    std::string q = "'";
    for (const char c : text)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string machineScript() {
    return std::string(ZV_SOURCE_DIR) + "/tests/reader/private-machine.sh";
}

std::vector<std::string> filesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& f : std::filesystem::directory_iterator(folder))
        names.push_back(f.path().filename().string());
    // directory_iterator gives no fixed order; without the sort a comparison with a list could
    // fail by chance.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<JsonLine> parseJsonLines(const std::string& text) {
    std::vector<JsonLine> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? text.size() : end + 1;
        JsonLine object;
        // Starts past the opening brace and expects no blanks: in {"n":12,"l":[1,2]} the key n
        // ends at 3 and its value starts at 5.
        std::size_t i = 1;
        while (i < line.size() && line[i] == '"') {
            const std::size_t keyEnd = line.find('"', i + 1);
            const std::string key = line.substr(i + 1, keyEnd - i - 1);
            i = keyEnd + 2; // past ":
            std::string value;
            if (line[i] == '"') {
                for (++i; i < line.size() && line[i] != '"'; ++i) {
                    if (line[i] == '\\')
                        ++i;
                    value += line[i];
                }
                ++i;
            } else {
                // Inside brackets a comma belongs to the value, so [1,2] stays whole: depth is 1
                // until its closing bracket.
                int depth = 0;
                for (; i < line.size() && (depth > 0 || (line[i] != ',' && line[i] != '}')); ++i) {
                    depth += line[i] == '[' ? 1 : line[i] == ']' ? -1 : 0;
                    value += line[i];
                }
            }
            object[key] = value;
            if (i < line.size() && line[i] == ',')
                ++i;
        }
        lines.push_back(std::move(object));
    }
    return lines;
}

std::string sqliteQuery(const std::string& db, const std::string& query) {
    const ProcessResult r = runProcess({"/usr/bin/sqlite3", db, query});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
}

} // namespace zv::test
