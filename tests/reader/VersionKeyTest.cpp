// The version key sorts as dpkg compares: every pair is put to the real
// `dpkg --compare-versions`, the pairs chosen where a byte order goes wrong
// (digits against text, '~', leading zeros, epochs, revisions), then pairs
// drawn at random from dpkg's alphabet.

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "reader/values/VersionKey.h"
#include "support/Files.h"
#include "support/RunProcess.h"
#include "support/TempFolder.h"
#include "text/Utf.h"

namespace zv::reader {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// dpkg's verdict on every pair, from one shell that asks dpkg pair by pair.
std::vector<int> dpkgOrders(const Pairs& pairs) {
    test::TempFolder folder;
    std::string list = folder.file("pairs");
    std::string text;
    // Each pair takes a line of its own with one blank between, so a version here can hold no
    // blank, newline or backslash: the shell's read splits at blanks and takes a backslash as an
    // escape.
    for (const auto& [a, b] : pairs)
        text += a + " " + b + "\n";
    test::writeBytes(list, text);
    // The word sh after the script becomes $0, so the list's path is $1. Each round prints one
    // number, -1 for less, 0 for equal, 1 for the rest, which is the scale keyOrder answers in.
    test::ProcessResult r = test::runProcess(
        {"/bin/sh", "-c",
         "while read a b; do if dpkg --compare-versions \"$a\" lt \"$b\"; then echo -1; "
         "elif dpkg --compare-versions \"$a\" eq \"$b\"; then echo 0; else echo 1; fi; done < \"$1\"",
         "sh", list});
    std::vector<int> orders;
    std::istringstream lines(r.out);
    for (int order; lines >> order;)
        orders.push_back(order);
    EXPECT_EQ(orders.size(), pairs.size()) << r.err;
    return orders;
}

// compare may return any magnitude, so its sign is cut to -1, 0 or 1 before it is set against
// dpkg's number.
int keyOrder(const std::string& a, const std::string& b) {
    int c = versionKey(fromUtf8(a)).compare(versionKey(fromUtf8(b)));
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

void expectDpkgOrder(const Pairs& pairs) {
    std::vector<int> orders = dpkgOrders(pairs);
    for (std::size_t i = 0; i < orders.size() && i < pairs.size(); ++i) {
        const auto& [a, b] = pairs[i];
        // For 2.9 and 2.10 dpkg gives -1, though as plain bytes the 9 would sort after the 1; the
        // keys have to give -1 as well.
        EXPECT_EQ(keyOrder(a, b), orders[i])
            << a << " against " << b << ": keys " << versionKey(fromUtf8(a)) << " | " << versionKey(fromUtf8(b));
    }
}

TEST(VersionKey, SortsChosenPairsAsDpkg) {
    Pairs pairs = {
        {"2.9", "2.10"},          {"1:2.36-9+deb12u4", "2.37"}, {"2.36-9+deb12u4", "2.36-9+deb12u10"},
        {"1.0~rc1", "1.0"},       {"1.0~~", "1.0~"},            {"1.0~", "1.0"},
        {"1.0", "1.0+b1"},        {"1.0", "1.0a"},              {"1.0a", "1.0+"},
        {"1.0", "1.0.0"},         {"1.0.", "1.0.0"},            {"1", "1.0"},
        {"01", "1"},              {"1.001", "1.1"},             {"0:1.0", "1.0"},
        {"1.0-0", "1.0"},         {"1.0-1", "1.0"},             {"2:0", "1:99"},
        {"10:1", "9:1"},          {"1.2-3-4", "1.2-3"},         {"a", "B"},
        {"1.0-1~bpo1", "1.0-1"},  {"7.88.1-10+deb12u15", "7.88.1-10+deb12u8"},
        {"4.19.0-26", "4.19.0-26-amd64"},                       {"12345678901234567890", "9"},
        {"1.0.0.0.0", "1.0.0.0"}, {"3.0.11-1~deb12u2", "3.0.11-1"}, {"1.2.3", "1.2.3~"},
    };
    // The count is taken before the loop, as the list grows while it runs. Swapped pairs must give
    // the opposite sign, and equal ones such as 01 and 1 give 0 both ways.
    for (std::size_t i = 0, n = pairs.size(); i < n; ++i)
        pairs.emplace_back(pairs[i].second, pairs[i].first);
    expectDpkgOrder(pairs);
}

// Valid dpkg versions only, so that dpkg gives an order rather than a warning.
std::string randomVersion(std::mt19937& random) {
    static const std::string upstreamChars = "0123456789012345abzAZ.+~";
    static const std::string revisionChars = "0123456789az.+~";
    auto pick = [&](const std::string& from, std::size_t most) {
        std::string s;
        std::size_t n = random() % most;
        for (std::size_t i = 0; i < n; ++i)
            s += from[random() % from.size()];
        return s;
    };
    std::string v;
    if (random() % 4 == 0)
        v += std::to_string(random() % 3) + ":";
    v += std::to_string(random() % 12) + pick(upstreamChars, 6);
    // The closing 1 keeps the revision from being empty, and the upstream characters hold no
    // hyphen, so this one alone parts the two.
    if (random() % 2 == 0)
        v += "-" + pick(revisionChars, 5) + "1";
    return v;
}

TEST(VersionKey, SortsRandomPairsAsDpkg) {
    std::mt19937 random(20261226);
    Pairs pairs;
    for (int i = 0; i < 400; ++i)
        pairs.emplace_back(randomVersion(random), randomVersion(random));
    expectDpkgOrder(pairs);
}

TEST(VersionKey, KeysArePrintableAscii) {
    for (const char16_t* version : {u"12 (bookworm)", u"6.1.0-28-amd64", u"caf\u00e9-1", u"\u2603"}) {
        // A byte of 0x80 or more fails either way: as a signed char it is negative and below 0x20,
        // as an unsigned one it is above 0x7e.
        for (char c : versionKey(version))
            EXPECT_TRUE(c >= 0x20 && c < 0x7f) << int(c);
    }
    // Turning text into ASCII must keep the order of code points: z (U+007A) before U+00E9 before
    // U+2603.
    EXPECT_LT(versionKey(u"1.\u00e9"), versionKey(u"1.\u2603"));
    EXPECT_LT(versionKey(u"1.z"), versionKey(u"1.\u00e9"));
}

} // namespace
} // namespace zv::reader
