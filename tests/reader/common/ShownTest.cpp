// Machine IDs shown with as many characters as tell the hosts shown
// together apart: clones of one image often share their first eight.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "reader/common/Shown.h"
#include "reader/drift/ChangeText.h"
#include "support/CaseName.h"

namespace zv {
namespace {

struct DigitsCase {
    const char* name;
    std::vector<std::string> ids;
    std::size_t digits;
};

class MachineIdDigits : public ::testing::TestWithParam<DigitsCase> {};

TEST_P(MachineIdDigits, TellTheIdsApart) {
    EXPECT_EQ(reader::machineIdDigits(GetParam().ids), GetParam().digits);
}

// SameFirstEight parts at the ninth character, so nine are needed. In NotNeighboursInTheList the
// first and third ID share 14 characters and part at the 15th, though an unrelated one stands
// between them. One ID given twice cannot be told apart by more characters and stays at 8, as does
// an empty ID beside a full one.
INSTANTIATE_TEST_SUITE_P(
    Table, MachineIdDigits,
    ::testing::Values(DigitsCase{"None", {}, 8}, DigitsCase{"OneHost", {"0123456789abcdef"}, 8},
                      DigitsCase{"OneHostTwice", {"0123456789abcdef", "0123456789abcdef"}, 8},
                      DigitsCase{"ApartEarly", {"0123456789abcdef", "0f23456789abcdef"}, 8},
                      DigitsCase{"SameFirstEight", {"0123456789abcdef", "01234567aaaaaaaa"}, 9},
                      DigitsCase{"NotNeighboursInTheList",
                                 {"01234567890000ff", "fedcba9876543210", "0123456789000000"},
                                 15},
                      DigitsCase{"OneWithoutAnId", {"", "0123456789abcdef"}, 8}),
    test::CaseName());

// Eight characters are the default. The slash comes back as an underscore and still counts as one
// of the nine, and an empty ID gives a dash rather than nothing.
TEST(ShownMachineId, TheDigitsAskedForInTheSafeForm) {
    EXPECT_EQ(reader::shortMachineId("0123456789abcdef"), "01234567");
    EXPECT_EQ(reader::shortMachineId("0123456789abcdef", 12), "0123456789ab");
    EXPECT_EQ(reader::shortMachineId("01/3456789", 9), "01_345678");
    EXPECT_EQ(reader::shortMachineId(""), "-");
}

// A diff's header of two clones shows where their IDs part.
TEST(ShownMachineId, DiffHeaderTellsClonesApart) {
    // The two IDs differ in the last of their 32 characters alone, so the header has to show them
    // whole.
    const reader::drift::Snapshot before{"web", "0123456789abcdef0123456789abcdef", "", "2027-01-04T04:19:20Z", "a"};
    reader::drift::Snapshot after = before;
    after.machineId = "0123456789abcdef0123456789abcdee";
    const std::string header = reader::drift::TextReport().render(before, after);
    EXPECT_NE(header.find("old: web (0123456789abcdef0123456789abcdef) "), std::string::npos) << header;
    EXPECT_NE(header.find("new: web (0123456789abcdef0123456789abcdee) "), std::string::npos) << header;
    // With equal IDs nothing needs telling apart, and the header falls back to eight characters.
    after.machineId = before.machineId;
    EXPECT_NE(reader::drift::TextReport().render(before, after).find("new: web (01234567) "), std::string::npos);
}

} // namespace
} // namespace zv
