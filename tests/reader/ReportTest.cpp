// Host names come from other machines: whatever they hold, the name used
// for a file stays one plain path component.

#include <string>

#include <gtest/gtest.h>

#include "reader/common/Shown.h"
#include "reader/source/DeliveryText.h"
#include "support/CaseName.h"

namespace zv {
namespace {

// One row of the table: the name as it arrived and the exact text expected for it.
struct HostCase {
    const char* name;
    std::string host;
    std::string safe;
};

class SafeHostName : public ::testing::TestWithParam<HostCase> {};

TEST_P(SafeHostName, KeepsOnlyPlainCharacters) {
    EXPECT_EQ(reader::safeHostName(GetParam().host), GetParam().safe);
}

// Only a leading dot is replaced, later ones stay: ../../etc/x gives _._.._etc_x. A character of
// several bytes gives a single underscore, so the two between h and z stand for six bytes. The
// literal "a\xFF" "b" is split because b would otherwise be read as another hexadecimal digit.
INSTANTIATE_TEST_SUITE_P(
    Table, SafeHostName,
    ::testing::Values(HostCase{"Plain", "web-01.example_org", "web-01.example_org"},
                      HostCase{"Empty", "", "unknown"},
                      HostCase{"Separators", "../../etc/x", "_._.._etc_x"},
                      HostCase{"LeadingDotWouldHideTheFile", ".hidden", "_hidden"},
                      HostCase{"ControlAndBlank", "a\nb\tc d", "a_b_c_d"},
                      HostCase{"OneUnderscorePerCharacter", "h\xC3\xA9\xF0\x9F\x98\x80z", "h__z"},
                      HostCase{"MalformedUtf8", "a\xFF" "b", "a_b"},
                      HostCase{"AtMost64", std::string(80, 'x'), std::string(64, 'x')}),
    test::CaseName());

} // namespace
} // namespace zv
