/*
 * Feeds single lines to the os-release parser and checks whether each is taken as an assignment
 * and, if so, which key and unquoted value come out.
 */
#include <gtest/gtest.h>

#include "wbem/live/OsRelease.h"

namespace zv::wbem::live {
namespace {

// For a refused line, key and value are placeholders that the loop does not compare.
struct LineCase {
    const char* line;
    bool accepted;
    const char* key;
    const char* value;
};

TEST(OsRelease, AssignmentLinesWithShellQuoting) {
    // Backslash escapes are undone inside double quotes but kept inside single quotes, as in a
    // shell. An empty value is accepted, while a lower-case key or an unclosed quote refuses the
    // line.
    const LineCase cases[] = {
        {"NAME=Debian", true, "NAME", "Debian"},
        {"PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"", true, "PRETTY_NAME", "Debian GNU/Linux 12 (bookworm)"},
        {"NAME='Single quoted'", true, "NAME", "Single quoted"},
        {"X=\"a \\\"quoted\\\" \\$word\"", true, "X", "a \"quoted\" $word"},
        {"X='no \\escape'", true, "X", "no \\escape"},
        {"  ID=debian  ", true, "ID", "debian"},
        {"EMPTY=", true, "EMPTY", ""},
        {"# comment", false, "", ""},
        {"", false, "", ""},
        {"no assignment", false, "", ""},
        {"lower=case", false, "", ""},
        {"X=\"unterminated", false, "", ""},
    };
    for (const LineCase& c : cases) {
        std::string key, value;
        EXPECT_EQ(parseOsReleaseLine(c.line, key, value), c.accepted) << c.line;
        if (c.accepted) {
            EXPECT_EQ(key, c.key) << c.line;
            EXPECT_EQ(value, c.value) << c.line;
        }
    }
}

} // namespace
} // namespace zv::wbem::live
