// What a drift report shows of a value, and the list of what it leaves out.

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "reader/drift/ChangeJson.h"
#include "reader/drift/ChangeText.h"
#include "reader/drift/IgnoreList.h"
#include "support/CaseName.h"
#include "support/Files.h"
#include "support/TempFolder.h"
#include "text/Utf.h"
#include "wbem/live/LiveClassTable.h"

namespace zv {
namespace {

using reader::drift::IgnoreList;
using reader::drift::ParsedProperty;

// Makes a property that is not null and is named P. The type and the texts are not checked against
// each other, which lets rows pair a type with a text that does not fit it, such as uint32 with
// "-1".
ParsedProperty value(std::u16string type, std::vector<std::u16string> values, bool array = false) {
    return ParsedProperty{u"P", std::move(type), array, false, std::move(values)};
}
// Null is carried by the flag, with no values beside it. The type is string whatever stands on the
// other side, so NullToValue also goes from a string to a uint32 and still expects a plain "null"
// before the arrow.
ParsedProperty nullValue() {
    return ParsedProperty{u"P", u"string", false, true, {}};
}

// A property and the exact JSON text expected for it. Quotes count: 255 and "255" are different
// results, a number and a string.
struct JsonCase {
    const char* name;
    ParsedProperty value;
    std::string json;
};

class JsonValue : public ::testing::TestWithParam<JsonCase> {};

TEST_P(JsonValue, KeepsTheTypeWithoutLosingDigits) {
    EXPECT_EQ(reader::drift::jsonValue(GetParam().value), GetParam().json);
}

// Integers stay bare up to 9007199254740992, which is 2 to the 53rd, the point up to which a
// double holds every integer. One more is written as a string, so a reader that uses doubles
// cannot round it. A uint8 is expected as hexadecimal text: 0xff becomes 255, while the text 255
// is not in that form and stays quoted. JSON has no number for nan, so it is quoted too. The bytes
// EF BF BD are U+FFFD in UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Table, JsonValue,
    ::testing::Values(JsonCase{"Null", nullValue(), "null"},
                      JsonCase{"SmallInteger", value(u"sint32", {u"-2147483648"}), "-2147483648"},
                      JsonCase{"TwoToThe53", value(u"uint64", {u"9007199254740992"}), "9007199254740992"},
                      JsonCase{"BeyondTwoToThe53", value(u"uint64", {u"9007199254740993"}), "\"9007199254740993\""},
                      JsonCase{"UInt64Max", value(u"uint64", {u"18446744073709551615"}), "\"18446744073709551615\""},
                      JsonCase{"Byte", value(u"uint8", {u"0xff"}), "255"},
                      JsonCase{"ByteNotInItsForm", value(u"uint8", {u"255"}), "\"255\""},
                      JsonCase{"Real", value(u"real64", {u"1.5e+300"}), "1.5e+300"},
                      JsonCase{"RealInFewestDigits", value(u"real32", {u"1.500000"}), "1.5"},
                      JsonCase{"DateTimeAsItsText", value(u"datetime", {u"20240229235959.123456+060"}),
                               "\"20240229235959.123456+060\""},
                      JsonCase{"RealNotJson", value(u"real64", {u"nan"}), "\"nan\""},
                      JsonCase{"Boolean", value(u"boolean", {u"true"}), "true"},
                      JsonCase{"HostileText", value(u"string", {u"a\"b\\c\r\n\uFFFD"}),
                               "\"a\\\"b\\\\c\\u000d\\u000a\xEF\xBF\xBD\""},
                      JsonCase{"EmptyArray", value(u"uint16", {}, true), "[]"},
                      JsonCase{"Array", value(u"uint16", {u"1", u"2"}, true), "[1,2]"},
                      JsonCase{"ByteArray", value(u"uint8", {u"0x01", u"0x1f"}, true), "[1,31]"}),
    test::CaseName());

// Two states of one property and the lines that describe the step between them. The list is
// compared whole, so an additional line fails the row as much as a wrong one.
struct LinesCase {
    const char* name;
    ParsedProperty before;
    ParsedProperty after;
    std::vector<std::string> lines;
};

class ChangeLines : public ::testing::TestWithParam<LinesCase> {};

TEST_P(ChangeLines, ShowTheShorterForm) {
    EXPECT_EQ(reader::drift::changeLines(u"P", GetParam().before, GetParam().after), GetParam().lines);
}

// Gives the texts of 0 to count - 1, with 99 in place of the number at changedAt. The index starts
// at 0, so -1 matches nothing and leaves the row of numbers as it is; numbers(20, 7) gives 0 to 6,
// 99, then 8 to 19.
std::vector<std::u16string> numbers(int count, int changedAt) {
    std::vector<std::u16string> v;
    for (int i = 0; i < count; ++i)
        v.push_back(fromUtf8(std::to_string(i == changedAt ? 99 : i)));
    return v;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ChangeLines,
    ::testing::Values(
        LinesCase{"TextOnOneLine", value(u"string", {u"a\"\r\nb"}), value(u"string", {u"c"}),
                  {"P: \"a\\\"\\r\\nb\" \xE2\x86\x92 \"c\""}},
        LinesCase{"NullToValue", nullValue(), value(u"uint32", {u"7"}), {"P: null \xE2\x86\x92 7"}},
        LinesCase{"ByteAsNumber", value(u"uint8", {u"0x1f"}), value(u"uint8", {u"0x20"}), {"P: 31 \xE2\x86\x92 32"}},
        LinesCase{"RealInFewestDigits", value(u"real32", {u"1.500000"}), value(u"real32", {u"2.250000"}),
                  {"P: 1.5 \xE2\x86\x92 2.25"}},
        LinesCase{"BooleanAndUnsigned", value(u"boolean", {u"true"}), value(u"uint64", {u"18446744073709551615"}),
                  {"P: true \xE2\x86\x92 18446744073709551615"}},
        LinesCase{"DateTimeAsItsText", value(u"datetime", {u"20240229235959.123456+060"}),
                  value(u"datetime", {u"20240301000000.000000+060"}),
                  {"P: \"20240229235959.123456+060\" \xE2\x86\x92 \"20240301000000.000000+060\""}},
        LinesCase{"NotOfItsTypeQuoted", value(u"uint32", {u"-1"}), value(u"uint32", {u"7"}),
                  {"P: \"-1\" \xE2\x86\x92 7"}},
        LinesCase{"ElementInOtherDigitsUnchanged", value(u"uint16", numbers(20, -1), true),
                  value(u"uint16", [] {
                      auto v = numbers(20, 7);
                      // Element 3 is 3 before and 03 after, the same number in other digits, so
                      // the one line expected is for element 7.
                      v[3] = u"03";
                      return v;
                  }(), true),
                  {"P[7]: 7 \xE2\x86\x92 99"}},
        LinesCase{"LongArrayOneElement", value(u"uint16", numbers(20, -1), true), value(u"uint16", numbers(20, 7), true),
                  {"P[7]: 7 \xE2\x86\x92 99"}},
        LinesCase{"ElementAdded", value(u"uint16", numbers(12, -1), true),
                  value(u"uint16", [] {
                      auto v = numbers(12, -1);
                      // Lengthens the array from 12 to 13 elements. Index 12 has no counterpart
                      // before, which the line shows as (none).
                      v.push_back(u"12");
                      return v;
                  }(), true),
                  {"P[12]: (none) \xE2\x86\x92 12"}},
        LinesCase{"ShortArrayWhole", value(u"string", {u"a", u"b"}, true), value(u"string", {u"c", u"d"}, true),
                  {"P: [\"a\", \"b\"] \xE2\x86\x92 [\"c\", \"d\"]"}}),
    test::CaseName());

TEST(IgnoreList, ReadsTheClassListFormat) {
    test::TempFolder folder;
    const std::string file = folder.file("ignore.cfg");
    // Mixes both line endings, blanks around a name, an empty line, and two entries that lack the
    // class or the property. None of these may make addFile report an error.
    test::writeBytes(file, "# comment\r\n  ZVX_Process \r\n\r\nzvx_operatingsystem.FreePhysicalMemory\n"
                           " # not a comment, a class\n.Bad\nBad.\n");
    IgnoreList list;
    // Zero means the file was read. The test stops here otherwise, since the checks below would
    // speak of an empty list.
    ASSERT_EQ(list.addFile(fromUtf8(file)), 0u);
    EXPECT_TRUE(list.ignoresClass(u"zvx_PROCESS"));
    EXPECT_TRUE(list.ignoresProperty(u"ZVX_OperatingSystem", u"FREEPHYSICALMEMORY"));
    EXPECT_FALSE(list.ignoresProperty(u"ZVX_OperatingSystem", u"Version"));
    // An entry with a property leaves out that property alone; the class itself is still compared.
    EXPECT_FALSE(list.ignoresClass(u"ZVX_OperatingSystem"));
    // The hash sign starts a comment only in the first column. This line has a blank before it, so
    // it is read as a class name with the blank removed.
    EXPECT_TRUE(list.ignoresClass(u"# not a comment, a class"));
    EXPECT_FALSE(list.ignoresClass(u"comment"));
    EXPECT_NE(list.addFile(fromUtf8(folder.file("missing.cfg"))), 0u);
}

// A misspelt entry would leave a volatile value in every report.
TEST(IgnoreList, ShippedEntriesNameLiveClassesAndTheirProperties) {
    const std::string text = test::readBytes(std::string(ZV_SOURCE_DIR) + "/data/drift-ignore.cfg");
    // Counts the entries checked, so that a file without entries cannot pass merely because the
    // loop found nothing to look at.
    std::size_t entries = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        // On a last line without a line feed, end is npos and the length is far too large; substr
        // then stops at the end of the text.
        const std::string line = text.substr(start, end - start);
        // Adding 1 to npos would wrap to 0 and start the file over without end, so the last line
        // moves start to the end of the text instead.
        start = end == std::string::npos ? text.size() : end + 1;
        // Nothing is trimmed in this loop, unlike in the list's own reading. The shipped file
        // therefore has to keep its names free of blanks and carriage returns, or the lookups
        // below get them as part of the name.
        if (line.empty() || line[0] == '#')
            continue;
        ++entries;
        const std::size_t dot = line.find('.');
        // Without a dot the length is npos, which takes the whole line as the class name.
        const std::u16string cls = fromUtf8(line.substr(0, dot));
        // An unknown class ends the test at once, whereas an unknown property below is noted and
        // the loop goes on to the next entry.
        ASSERT_NE(wbem::live::table_detail::findClass(cls), wbem::live::table_detail::kNoClass) << line;
        if (dot != std::string::npos) {
            EXPECT_TRUE(wbem::live::table_detail::declares(cls, fromUtf8(line.substr(dot + 1)))) << line;
        }
    }
    EXPECT_GT(entries, 0u);
}

} // namespace
} // namespace zv
