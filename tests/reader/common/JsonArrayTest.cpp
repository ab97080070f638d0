// The elements of a stored JSON array read back: what the reader's own
// writer makes of texts comes back as they were, and what is no flat
// array is refused.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "reader/common/JsonText.h"
#include "support/CaseName.h"

namespace zv {
namespace {

struct ArrayCase {
    const char* name;
    std::string json;
    bool read;
    std::vector<std::u16string> elements;
};

class JsonArrays : public ::testing::TestWithParam<ArrayCase> {};

TEST_P(JsonArrays, ElementsOrRefused) {
    std::vector<std::u16string> elements;
    EXPECT_EQ(reader::readJsonArray(GetParam().json, elements), GetParam().read);
    if (GetParam().read) {
        EXPECT_EQ(elements, GetParam().elements);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, JsonArrays,
    ::testing::Values(
        ArrayCase{"Empty", " [ ] ", true, {}},
        ArrayCase{"NumbersAndWordsAsTheirText", "[1,-2.5e+20,true,false,null,\"18446744073709551615\"]", true,
                  {u"1", u"-2.5e+20", u"true", u"false", u"null", u"18446744073709551615"}},
        ArrayCase{"Escapes", "[\"q\\\"b\\\\s\\/\",\"\\u0009\\u000d\\n\"]", true, {u"q\"b\\s/", u"\t\r\n"}},
        // Beyond the BMP: as UTF-8, and as an escaped pair.
        ArrayCase{"Surrogates", "[\"\xF0\x9F\x98\x80\",\"\\ud83d\\ude00\",\"caf\xC3\xA9\"]", true,
                  {u"\U0001F600", u"\U0001F600", u"caf\u00E9"}},
        ArrayCase{"Unclosed", "[\"a\",", false, {}},
        ArrayCase{"UnclosedString", "[\"a]", false, {}},
        ArrayCase{"BadEscape", "[\"\\x41\"]", false, {}},
        ArrayCase{"ShortUnicodeEscape", "[\"\\u00\"]", false, {}},
        ArrayCase{"TrailingText", "[1] 2", false, {}},
        ArrayCase{"NotAnArray", "\"a\"", false, {}},
        ArrayCase{"MissingElement", "[1,,2]", false, {}}),
    test::CaseName());

} // namespace
} // namespace zv
