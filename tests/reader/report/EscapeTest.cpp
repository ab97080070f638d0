// Each place a text goes in the report has one escaper: whatever a host
// name or value holds, it stays text there and valid UTF-8.

#include <string>

#include <gtest/gtest.h>

#include "reader/report/Escape.h"
#include "reader/report/Html.h"
#include "support/CaseName.h"

namespace zv {
namespace {

using namespace reader::report;

// Checks the report's escapers by passing one text through all of them and comparing each result
// with its own column in a table. The parameterised test covers HTML text, HTML attributes, URL
// paths, CSV fields and label values. A separate test covers the Html builder, which combines raw
// markup with escaped text and links.
struct EscapeCase {
    const char* name;
    std::string text;
    std::string html;  // text and attribute alike
    std::string url;
    std::string csv;
    std::string label;
};

class Escapers : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(Escapers, KeepTheTextAText) {
    const EscapeCase& c = GetParam();
    // The escapers append to their target, so each one gets an empty string of its own.
    std::string html, attribute, url, csv, label;
    appendHtmlText(html, c.text);
    appendHtmlAttribute(attribute, c.text);
    appendUrlPath(url, c.text);
    appendCsvField(csv, c.text);
    appendLabelValue(label, c.text);
    EXPECT_EQ(html, c.html);
    EXPECT_EQ(attribute, c.html);
    EXPECT_EQ(url, c.url);
    EXPECT_EQ(csv, c.csv);
    EXPECT_EQ(label, c.label);
}

// The columns differ on purpose. In "LineEndsAndCommas" the label turns the line feed into \n but
// keeps the carriage return, while CSV only puts quotes around the field. In "Formula" CSV does
// two things: an apostrophe goes before the equals sign, and the field is quoted with its inner
// quotes doubled. Broken bytes become U+FFFD except in the URL, which encodes the raw byte as %FF.
// The URL also keeps the slash of a path.
INSTANTIATE_TEST_SUITE_P(
    Table, Escapers,
    ::testing::Values(
        EscapeCase{"Plain", "web-01.example", "web-01.example", "web-01.example", "web-01.example", "web-01.example"},
        EscapeCase{"Markup", "<img src=x onerror=alert(1)>", "&lt;img src=x onerror=alert(1)&gt;",
                   "%3Cimg%20src%3Dx%20onerror%3Dalert%281%29%3E", "<img src=x onerror=alert(1)>",
                   "<img src=x onerror=alert(1)>"},
        EscapeCase{"QuotesAndAmpersand", "a\"b'c&d", "a&quot;b&#39;c&amp;d", "a%22b%27c%26d", "\"a\"\"b'c&d\"",
                   "a\\\"b'c&d"},
        EscapeCase{"LineEndsAndCommas", "one,\r\ntwo\\", "one,\r\ntwo\\", "one%2C%0D%0Atwo%5C", "\"one,\r\ntwo\\\"",
                   "one,\r\\ntwo\\\\"},
        // A byte that is not UTF-8 cannot eat what follows it.
        EscapeCase{"NotUtf8", "a\xff<b\xc3", "a\xEF\xBF\xBD&lt;b\xEF\xBF\xBD", "a%FF%3Cb%C3", "a\xEF\xBF\xBD<b\xEF\xBF\xBD",
                   "a\xEF\xBF\xBD<b\xEF\xBF\xBD"},
        EscapeCase{"Utf8Kept", "Zürich \xE2\x82\xAC", "Zürich \xE2\x82\xAC", "Z%C3%BCrich%20%E2%82%AC",
                   "Zürich \xE2\x82\xAC", "Zürich \xE2\x82\xAC"},
        // A spreadsheet would run these; numbers stay numbers.
        EscapeCase{"Formula", "=HYPERLINK(\"x\")", "=HYPERLINK(&quot;x&quot;)", "%3DHYPERLINK%28%22x%22%29",
                   "\"'=HYPERLINK(\"\"x\"\")\"", "=HYPERLINK(\\\"x\\\")"},
        EscapeCase{"Command", "@SUM(1)", "@SUM(1)", "%40SUM%281%29", "'@SUM(1)", "@SUM(1)"},
        EscapeCase{"NegativeNumber", "-1.5e3", "-1.5e3", "-1.5e3", "-1.5e3", "-1.5e3"},
        EscapeCase{"PathKept", "hosts/a b.html", "hosts/a b.html", "hosts/a%20b.html", "hosts/a b.html",
                   "hosts/a b.html"}),
    test::CaseName());

TEST(Html, MarkupComesOnlyFromLiteralsAndTextIsEscapedOnce) {
    Html h;
    h << "<td>";
    // A text that already looks escaped is escaped like any other, so "&lt;" becomes "&amp;lt;"
    // and shows as typed. In the link the target gets URL escaping, where & turns into %26, and
    // the label gets HTML escaping.
    h.text("&lt;").link("hosts/x&y.html", "<b>x</b>") << "</td>";
    EXPECT_EQ(h.str(), "<td>&amp;lt;<a href=\"hosts/x%26y.html\">&lt;b&gt;x&lt;/b&gt;</a></td>");
}

} // namespace
} // namespace zv
