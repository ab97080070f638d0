/*
 * Feeds registry files to ReadSettings and compares the folder, threshold and size it returns,
 * then checks the text LogLockName builds. The tests write their registry file into the private
 * folder of LogPlaces, whose SetUp has pointed the process-wide registry path there, so a file
 * must be written before the read that should see it. Most tests walk a table and rewrite that one
 * file for each row. A rejected value shows up in two ways: the result keeps the default or the
 * less specific value, and the list of ignored settings may name the reason.
 */
#include "log/LogSettings.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/log/LogPlaces.h"
#include "text/Utf.h"

namespace zv {
namespace {

using test::LogPlaces;
using test::settingsFile;

// The default folder lies under a random name made in SetUp, so the table can't spell it. A null
// stands in for it and is swapped for the real path when the row is checked.
constexpr const char* kDefault = nullptr;

// One registry file and the settings it must give. Threshold 3 and size 2097152 are the defaults,
// so a row expecting both had nothing accepted.
struct Case {
    const char* name;
    // An empty string would still create a file, so absence needs a state of its own.
    std::optional<std::string> file; // none: no registry file at all
    const char* folder;              // kDefault: the default folder
    // Accepted from 1 to 5; a value outside leaves the default or the less specific level in
    // force.
    std::int32_t threshold;
    // In bytes, accepted from 524288 to 33554432, both ends included.
    std::int32_t maxSize;
};

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class ReadSettingsTable : public LogPlaces {};

// A more specific value is read only after the less specific one was accepted: base, then log
// name, then log name with module. With a base of 9 the override of 2 is never reached and the
// level stays 3. With 4, 2 and a module value of 6, the first two count and the last is refused,
// giving 2.
TEST_F(ReadSettingsTable, ValuesTypesRangesAndOrderOfDependence) {
    // The level sits under a neighbouring key. A reader that ignored section headings would return
    // 1 here, not 3.
    const std::string other = "Windows Registry Editor Version 5.00\r\n\r\n"
                              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Zovrent\\Other]\r\n\"LogLevel\"=dword:00000001\r\n";
    // The sizes are hex in the file and decimal in the expectation: 00090000 is 589824 and
    // 00100000 is 1048576. The limits are tried on both sides, so 0007ffff fails where 00080000
    // passes. The size has no module level, so 000a0000 in the last size row changes nothing. Rows
    // with a bad folder also carry a level and a size, to show that one refused value doesn't
    // discard the others.
    const std::vector<Case> cases = {
        {"no registry file", std::nullopt, kDefault, 3, 2097152},
        {"no settings key", other, kDefault, 3, 2097152},
        {"key without values", settingsFile(""), kDefault, 3, 2097152},
        {"malformed file", settingsFile("\"LogLevel\"=dword:1\r\nLogMaxSize=1\r\n"), kDefault, 3, 2097152},

        {"level 1", settingsFile("\"LogLevel\"=dword:00000001\r\n"), kDefault, 1, 2097152},
        {"level 5", settingsFile("\"LogLevel\"=dword:00000005\r\n"), kDefault, 5, 2097152},
        {"level 0", settingsFile("\"LogLevel\"=dword:00000000\r\n"), kDefault, 3, 2097152},
        {"level 6", settingsFile("\"LogLevel\"=dword:00000006\r\n"), kDefault, 3, 2097152},
        {"level 4294967295", settingsFile("\"LogLevel\"=dword:ffffffff\r\n"), kDefault, 3, 2097152},
        {"level as text", settingsFile("\"LogLevel\"=\"2\"\r\n"), kDefault, 3, 2097152},
        {"level as binary", settingsFile("\"LogLevel\"=hex:02,00,00,00\r\n"), kDefault, 3, 2097152},
        {"level dword of two bytes", settingsFile("\"LogLevel\"=hex(4):02,00\r\n"), kDefault, 3, 2097152},
        {"level dword written as hex", settingsFile("\"LogLevel\"=hex(4):02,00,00,00\r\n"), kDefault, 2, 2097152},
        {"value names without case", settingsFile("\"LOGLEVEL\"=dword:00000004\r\n"), kDefault, 4, 2097152},

        {"log name override",
         settingsFile("\"LogLevel\"=dword:00000004\r\n\"LogLevel (ZVWBEMSERVER)\"=dword:00000002\r\n"), kDefault, 2,
         2097152},
        {"log name override without its base",
         settingsFile("\"LogLevel (ZVWBEMSERVER)\"=dword:00000002\r\n"), kDefault, 3, 2097152},
        {"log name override after a rejected base",
         settingsFile("\"LogLevel\"=dword:00000009\r\n\"LogLevel (ZVWBEMSERVER)\"=dword:00000002\r\n"), kDefault, 3,
         2097152},
        {"log name override out of range",
         settingsFile("\"LogLevel\"=dword:00000004\r\n\"LogLevel (ZVWBEMSERVER)\"=dword:00000000\r\n"), kDefault, 4,
         2097152},
        {"module override",
         settingsFile("\"LogLevel\"=dword:00000004\r\n\"LogLevel (ZVWBEMSERVER)\"=dword:00000002\r\n"
                      "\"LogLevel (ZVWBEMSERVER:ZVTARNWICK.EXE)\"=dword:00000001\r\n"),
         kDefault, 1, 2097152},
        {"module override without the log name override",
         settingsFile("\"LogLevel\"=dword:00000004\r\n\"LogLevel (ZVWBEMSERVER:ZVTARNWICK.EXE)\"=dword:00000001\r\n"),
         kDefault, 4, 2097152},
        {"module override after a rejected log name override",
         settingsFile("\"LogLevel\"=dword:00000004\r\n\"LogLevel (ZVWBEMSERVER)\"=\"2\"\r\n"
                      "\"LogLevel (ZVWBEMSERVER:ZVTARNWICK.EXE)\"=dword:00000001\r\n"),
         kDefault, 4, 2097152},
        {"module override out of range keeps the log name override",
         settingsFile("\"LogLevel\"=dword:00000004\r\n\"LogLevel (ZVWBEMSERVER)\"=dword:00000002\r\n"
                      "\"LogLevel (ZVWBEMSERVER:ZVTARNWICK.EXE)\"=dword:00000006\r\n"),
         kDefault, 2, 2097152},
        {"override name needs its blank",
         settingsFile("\"LogLevel\"=dword:00000004\r\n\"LogLevel(ZVWBEMSERVER)\"=dword:00000002\r\n"), kDefault, 4,
         2097152},

        {"smallest maximum size", settingsFile("\"LogMaxSize\"=dword:00080000\r\n"), kDefault, 3, 524288},
        {"largest maximum size", settingsFile("\"LogMaxSize\"=dword:02000000\r\n"), kDefault, 3, 33554432},
        {"maximum size below the range", settingsFile("\"LogMaxSize\"=dword:0007ffff\r\n"), kDefault, 3, 2097152},
        {"maximum size above the range", settingsFile("\"LogMaxSize\"=dword:02000001\r\n"), kDefault, 3, 2097152},
        {"maximum size as text", settingsFile("\"LogMaxSize\"=\"1048576\"\r\n"), kDefault, 3, 2097152},
        {"maximum size override",
         settingsFile("\"LogMaxSize\"=dword:00100000\r\n\"LogMaxSize (ZVWBEMSERVER)\"=dword:00090000\r\n"), kDefault,
         3, 589824},
        {"maximum size override without its base",
         settingsFile("\"LogMaxSize (ZVWBEMSERVER)\"=dword:00090000\r\n"), kDefault, 3, 2097152},
        {"maximum size override out of range",
         settingsFile("\"LogMaxSize\"=dword:00100000\r\n\"LogMaxSize (ZVWBEMSERVER)\"=dword:00000400\r\n"), kDefault,
         3, 1048576},
        {"no per-module maximum size",
         settingsFile("\"LogMaxSize\"=dword:00100000\r\n\"LogMaxSize (ZVWBEMSERVER)\"=dword:00090000\r\n"
                      "\"LogMaxSize (ZVWBEMSERVER:ZVTARNWICK.EXE)\"=dword:000a0000\r\n"),
         kDefault, 3, 589824},

        {"folder with an odd byte count",
         settingsFile("\"LogFolder\"=hex(2):2f,00,61,00,00\r\n\"LogLevel\"=dword:00000002\r\n"
                      "\"LogMaxSize\"=dword:00080000\r\n"),
         kDefault, 2, 524288},
        {"folder without a terminator",
         settingsFile("\"LogFolder\"=hex(2):2f,00,61,00\r\n\"LogLevel\"=dword:00000002\r\n"
                      "\"LogMaxSize\"=dword:00080000\r\n"),
         kDefault, 2, 524288},
        {"folder as a number", settingsFile("\"LogFolder\"=dword:00000001\r\n"), kDefault, 3, 2097152},
        {"folder as a multi-text", settingsFile("\"LogFolder\"=hex(7):2f,00,00,00,00,00\r\n"), kDefault, 3,
         2097152},

        {"later section overrides",
         settingsFile("\"LogLevel\"=dword:00000004\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Zovrent\\WBEM]\r\n"
                      "\"LogLevel\"=dword:00000001\r\n"),
         kDefault, 1, 2097152},
        {"deleted value",
         settingsFile("\"LogLevel\"=dword:00000004\r\n\r\n[hkey_local_machine\\software\\zovrent\\wbem]\r\n"
                      "\"LogLevel\"=-\r\n"),
         kDefault, 3, 2097152},
        {"deleted key",
         settingsFile("\"LogLevel\"=dword:00000004\r\n\r\n[-HKEY_LOCAL_MACHINE\\Software\\Zovrent]\r\n"), kDefault,
         3, 2097152},
    };
    // SetUp registers the default folder with this closing slash, and the folder returned by
    // ReadSettings carries it too.
    const std::u16string fallback = fromUtf8(defaultFolder().string() + "/");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the file of the row before, or a row without a file would read its neighbour's
        // values. Removing a file that isn't there only returns false, so the first pass needs no
        // check.
        std::filesystem::remove(registryPath());
        if (c.file)
            writeRegistry(*c.file);
        ::testing::internal::CaptureStderr();
        // The names are given in mixed case while the table spells them in capitals, so the
        // override rows also show that case doesn't matter. What the call prints is captured and
        // dropped, as this table looks only at the result.
        const LogSettings s = ReadSettings(u"ZvWBEMServer", u"ZvTarnwick.exe");
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(toUtf8(s.folder), c.folder ? std::string(c.folder) : toUtf8(fallback));
        EXPECT_EQ(s.threshold, c.threshold);
        EXPECT_EQ(s.maxSize, c.maxSize);
    }
}

// A log folder counts only when it is an absolute path to an existing
// folder; anything else would put the log wherever the run was started.
TEST_F(ReadSettingsTable, LogFolderMustBeAnExistingFolderGivenByItsAbsolutePath) {
    // The paths in the table must be absolute, and the root is known only at run time.
    const std::string r = root().string();
    std::filesystem::create_directory(root() / "logs");
    // A real folder whose name looks like a variable reference. It can be found only if the text
    // is used as it stands, even when stored as expandable text.
    std::filesystem::create_directory(root() / "$D");
    std::filesystem::create_directory(root() / "a");
    // The expected result keeps the name of the link, so the path must not be resolved to its
    // target.
    std::filesystem::create_directory_symlink(root() / "logs", root() / "link");
    // Exists and has an absolute path, but is no folder, so a mere check for existence would
    // accept it.
    test::writeFile(root() / "file", "");
    // The text as registry hex: UTF-16LE bytes, a terminator after each part.
    const auto hex = [](const std::vector<std::string>& parts) {
        std::string out;
        for (const std::string& part : parts) {
            // Adding the zero to the text lets the same code write the terminator: "a" becomes
            // 61,00,00,00.
            for (const char16_t c : fromUtf8(part) + u'\0') {
                char item[8];
                // Low byte first, as UTF-16LE asks. Two pairs of digits, two commas and the ending
                // zero take 7 of the 8 bytes.
                std::snprintf(item, sizeof item, "%02x,%02x,", c & 0xFF, c >> 8);
                out += item;
            }
        }
        // Drops the comma after the last byte. There must be at least one part, because pop_back
        // on an empty string is undefined; even an empty part yields its terminator.
        out.pop_back();
        return out;
    };
    // Holds strings rather than literals, since the values and the results are put together from
    // the root path.
    struct FolderCase {
        std::string name;
        std::string value; // the data after "LogFolder"=
        std::string folder; // empty: the default folder
    };
    // The separator is added only where it is missing, so both spellings of logs give the same
    // folder. The row with two parts stores "/a", a zero, "b" and a zero; reading stops at the
    // first zero and "b" is lost.
    const std::vector<FolderCase> cases = {
        {"without a trailing separator", "\"" + r + "/logs\"", r + "/logs/"},
        {"with a trailing separator", "\"" + r + "/logs/\"", r + "/logs/"},
        {"through a link", "\"" + r + "/link\"", r + "/link/"},
        {"expandable text taken literally", "hex(2):" + hex({r + "/$D"}), r + "/$D/"},
        {"text in hex", "hex(1):" + hex({r + "/a"}), r + "/a/"},
        {"ends at its first terminator", "hex(2):" + hex({r + "/a", "b"}), r + "/a/"},
        {"empty", "\"\"", ""},
        {"no data", "hex(2):", ""},
        {"relative", "\"logs\"", ""},
        {"relative to the current folder", "\"./logs\"", ""},
        {"missing", "\"" + r + "/missing\"", ""},
        {"a file", "\"" + r + "/file\"", ""},
    };
    for (const FolderCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The level goes with every row, so a refused folder is also shown not to stop the values
        // read after it.
        writeRegistry(settingsFile("\"LogFolder\"=" + c.value + "\r\n\"LogLevel\"=dword:00000002\r\n"));
        ::testing::internal::CaptureStderr();
        const LogSettings s = ReadSettings(u"ZvWBEMServer", u"ZvTarnwick.exe");
        // Silence on standard error tells a refused value apart from a file that can't be parsed.
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "a bad value is no malformed file";
        EXPECT_EQ(toUtf8(s.folder), c.folder.empty() ? defaultFolder().string() + "/" : c.folder);
        EXPECT_EQ(s.threshold, 2);
    }
}

// Each value that is there but not taken is named with its reason; a
// missing value, or an override that is not read, is not.
TEST_F(ReadSettingsTable, ValuesThereButNotTakenAreNamedWithTheirReason) {
    const std::string r = root().string();
    // The messages a set of values must give, complete and in order.
    struct IgnoredCase {
        const char* name;
        std::string values;
        std::vector<std::string> ignored;
    };
    const std::string prefix = "The log setting ";
    // In the first bad row the override of 2 gets no message, because the refused base keeps it
    // from being read. The last row stores size, level and folder in that order, yet the messages
    // come as folder, level, size: the order of reading, not of the file.
    const std::vector<IgnoredCase> cases = {
        {"all accepted", "\"LogLevel\"=dword:00000002\r\n\"LogMaxSize\"=dword:00080000\r\n", {}},
        {"level out of range", "\"LogLevel\"=dword:00000009\r\n\"LogLevel (ZVWBEMSERVER)\"=dword:00000002\r\n",
         {prefix + "\"LogLevel\" is ignored: 9 is outside 1 to 5."}},
        {"level as text", "\"LogLevel\"=\"2\"\r\n", {prefix + "\"LogLevel\" is ignored: it is a REG_SZ, not a REG_DWORD."}},
        {"dword of two bytes", "\"LogLevel\"=hex(4):02,00\r\n",
         {prefix + "\"LogLevel\" is ignored: it is a REG_DWORD of 2 bytes, not 4."}},
        {"module override out of range",
         "\"LogLevel\"=dword:00000004\r\n\"LogLevel (ZVWBEMSERVER)\"=dword:00000002\r\n"
         "\"LogLevel (ZVWBEMSERVER:ZVTARNWICK.EXE)\"=dword:00000000\r\n",
         {prefix + "\"LogLevel (ZVWBEMSERVER:ZVTARNWICK.EXE)\" is ignored: 0 is outside 1 to 5."}},
        {"size out of range",
         "\"LogMaxSize\"=dword:02000001\r\n",
         {prefix + "\"LogMaxSize\" is ignored: 33554433 is outside 524288 to 33554432."}},
        {"per-name size as binary", "\"LogMaxSize\"=dword:00080000\r\n\"LogMaxSize (ZVWBEMSERVER)\"=hex:01\r\n",
         {prefix + "\"LogMaxSize (ZVWBEMSERVER)\" is ignored: it is a REG_BINARY, not a REG_DWORD."}},
        {"missing folder", "\"LogFolder\"=\"" + r + "/missing\"\r\n",
         {prefix + "\"LogFolder\" is ignored: the folder " + r + "/missing does not exist."}},
        {"relative folder", "\"LogFolder\"=\"logs\"\r\n",
         {prefix + "\"LogFolder\" is ignored: \"logs\" is not an absolute path."}},
        {"folder as a number", "\"LogFolder\"=dword:00000001\r\n",
         {prefix + "\"LogFolder\" is ignored: it is a REG_DWORD, not a REG_SZ."}},
        {"folder without a terminator", "\"LogFolder\"=hex(2):2f,00,61,00\r\n",
         {prefix + "\"LogFolder\" is ignored: its data is not a whole, zero-terminated text."}},
        // %SystemRoot%\... as an administrator writes it: "/%T%" in UTF-16LE.
        {"expandable text with a reference", "\"LogFolder\"=hex(2):2f,00,25,00,54,00,25,00,00,00\r\n",
         {prefix + "\"LogFolder\" is ignored: it is a REG_EXPAND_SZ holding %, and nothing in it is expanded: store "
                   "the folder itself as a REG_SZ."}},
        {"several, in the order read",
         "\"LogMaxSize\"=dword:00000001\r\n\"LogLevel\"=dword:00000000\r\n\"LogFolder\"=\"x\"\r\n",
         {prefix + "\"LogFolder\" is ignored: \"x\" is not an absolute path.",
          prefix + "\"LogLevel\" is ignored: 0 is outside 1 to 5.",
          prefix + "\"LogMaxSize\" is ignored: 1 is outside 524288 to 33554432."}},
    };
    for (const IgnoredCase& c : cases) {
        SCOPED_TRACE(c.name);
        writeRegistry(settingsFile(c.values));
        const LogSettings s = ReadSettings(u"ZvWBEMServer", u"ZvTarnwick.exe");
        std::vector<std::string> ignored;
        for (const std::u16string& text : s.ignored)
            ignored.push_back(toUtf8(text));
        // Comparing the whole list also catches a message too many or one out of place.
        EXPECT_EQ(ignored, c.ignored);
    }
}

// The samples of the two packages, their values made active with the
// folder of the test: the same values, each taken, none ignored.
TEST_F(ReadSettingsTable, ShippedSamplesHoldTheSameValuesAndAllAreTaken) {
    // The folder must exist before the read, or the sample's LogFolder would be refused.
    std::filesystem::create_directory(root() / "logs");
    std::vector<std::vector<std::string>> valueNames;
    for (const char* sample : {"/packaging/wbem.reg", "/data/wbem-settings.reg"}) {
        SCOPED_TRACE(sample);
        std::istringstream in(test::readFile(std::string(ZV_SOURCE_DIR) + sample));
        std::string active;
        std::vector<std::string> names;
        // getline cuts at the line feed and leaves the carriage return, which is taken off below
        // so that the line end added later isn't doubled.
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            // Searching backwards from position 0 is a test for a prefix. A semicolon directly
            // before a quote marks a value that is switched off; remarks that start otherwise stay
            // remarks.
            if (line.rfind(";\"", 0) == 0) {
                line.erase(0, 1);
                // Keeps the name, the equals sign and the kind, but not the data:
                // "LogLevel"=dword:00000003 is recorded as "LogLevel"=dword.
                names.push_back(line.substr(0, line.find('=') + 1) + (line.find("=dword:") != std::string::npos ? "dword" : ""));
                if (line.rfind("\"LogFolder\"=", 0) == 0)
                    line = "\"LogFolder\"=\"" + (root() / "logs").string() + "\"";
            }
            active += line + "\r\n";
        }
        writeRegistry(active);
        const LogSettings s = ReadSettings(u"ZvWBEMServer", u"ZvTarnwick.exe");
        // The message is built only when the check fails, and then the list has an entry, so
        // front() is valid.
        EXPECT_TRUE(s.ignored.empty()) << toUtf8(s.ignored.front());
        EXPECT_EQ(toUtf8(s.folder), (root() / "logs").string() + "/");
        // These are also the defaults, so the empty list above is what shows that no value was
        // refused.
        EXPECT_EQ(s.threshold, 3);
        EXPECT_EQ(s.maxSize, 2097152);
        valueNames.push_back(names);
    }
    // Without the count, two samples with nothing to switch on would compare equal.
    EXPECT_EQ(valueNames[0].size(), 6u);
    EXPECT_EQ(valueNames[0], valueNames[1]);
}

// Reads one file under two pairs of names to show that the override names are built from the
// arguments.
TEST_F(ReadSettingsTable, OverrideNamesComeFromTheGivenNames) {
    writeRegistry(settingsFile("\"LogLevel\"=dword:00000004\r\n\"LogLevel (OTHERLOG)\"=dword:00000003\r\n"
                               "\"LogLevel (OTHERLOG:TOOL.BIN)\"=dword:00000001\r\n"
                               "\"LogMaxSize\"=dword:00100000\r\n\"LogMaxSize (OTHERLOG)\"=dword:00080000\r\n"));
    // All three levels are accepted in turn, 4, 3 and then 1, so the module's value wins. The size
    // stops at the log name: 00080000 is 524288.
    const LogSettings s = ReadSettings(u"OtherLog", u"tool.bin");
    EXPECT_EQ(s.threshold, 1);
    EXPECT_EQ(s.maxSize, 524288);
    // No override carries these names, so the base values stand: 4 and 00100000, which is 1048576.
    const LogSettings unrelated = ReadSettings(u"ZvWBEMServer", u"ZvTarnwick.exe");
    EXPECT_EQ(unrelated.threshold, 4);
    EXPECT_EQ(unrelated.maxSize, 1048576);
}

// Both kinds of slash are dropped and the rest is joined behind a fixed prefix: "/var/log/wbem/"
// and the log name become VARLOGWBEMZVWBEMSERVER.
TEST(LogLockName, FolderAndLogNameWithoutSeparatorsUpperCased) {
    EXPECT_EQ(LogLockName(u"/var/log/wbem/", u"ZvWBEMServer"), u"Global\\VARLOGWBEMZVWBEMSERVER");
    EXPECT_EQ(LogLockName(u"\\\\server\\share\\logs\\", u"ZvWBEMServer"), u"Global\\SERVERSHARELOGSZVWBEMSERVER");
    // The colon of the drive is no separator and stays.
    EXPECT_EQ(LogLockName(u"C:\\Windows\\system32\\wbem\\logs\\", u"ZvWBEMServer"),
              u"Global\\C:WINDOWSSYSTEM32WBEMLOGSZVWBEMSERVER");
    // Only a to z change case.
    EXPECT_EQ(LogLockName(u"/d\u00e9p\u00f4t/", u"x"), u"Global\\D\u00e9P\u00f4TX");
}

} // namespace
} // namespace zv
