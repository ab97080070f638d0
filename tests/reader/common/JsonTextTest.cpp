// JSON strings as every output of the reader writes them: plain text as it
// is, quotes, backslashes and control characters escaped, everything else
// in UTF-8, a lone surrogate as U+FFFD; wherever in the text they stand.

#include <string>

#include <gtest/gtest.h>

#include "reader/common/JsonText.h"

namespace zv::reader {
namespace {

TEST(JsonText, EscapesAndEncodesWhereverTheyStand) {
    const struct {
        std::u16string text;
        std::string json;
    } cases[] = {
        {u"", "\"\""},
        {u"plain text ~\x7f", "\"plain text ~\x7f\""},
        {u"\"quoted\" back\\slash", "\"\\\"quoted\\\" back\\\\slash\""},
        {u"a\x01\x1f\r\nb", "\"a\\u0001\\u001f\\u000d\\u000ab\""},
        {u"caf\u00e9 \u20ac\u20ac, ok", "\"caf\xc3\xa9 \xe2\x82\xac\xe2\x82\xac, ok\""},
        {u"x\U0001F600y", "\"x\xf0\x9f\x98\x80y\""},
        {u"\xd800z \xdc00", "\"\xef\xbf\xbdz \xef\xbf\xbd\""},
        {u"\"\xe9\\", "\"\\\"\xc3\xa9\\\\\""},
    };
    for (const auto& c : cases) {
        std::string out = "x:";
        appendJsonString(out, c.text);
        EXPECT_EQ(out, "x:" + c.json);
    }
    EXPECT_EQ(jsonString("caf\xc3\xa9 \xff"), "\"caf\xc3\xa9 \xef\xbf\xbd\"");
}

} // namespace
} // namespace zv::reader
