/*
 * Checks which configuration and document folders follow from the folder the program runs in. A
 * program under /usr/ gets the fixed system folders, and one anywhere else keeps both beside
 * itself. Each LayoutCase runs as a test of its own.
 */
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "platform/System.h"
#include "support/CaseName.h"
#include "text/Utf.h"

namespace zv {
namespace {

struct LayoutCase {
    const char* name;
    const char16_t* programFolder;
    const char16_t* configFolder;
    const char16_t* documentFolder;
};

// Found by googletest through its name, so a failure shows the case name instead of the raw bytes
// of the struct.
void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << c.name;
}

class ProgramLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(ProgramLayoutTest, PlacesClassListAndDocuments) {
    const LayoutCase& c = GetParam();
    const platform::ProgramLayout layout = platform::programLayout(c.programFolder);
    // Compared as UTF-8 so that a failure prints readable paths.
    EXPECT_EQ(toUtf8(layout.configFolder), toUtf8(c.configFolder));
    EXPECT_EQ(toUtf8(layout.documentFolder), toUtf8(c.documentFolder));
}

constexpr const char16_t* kEtc = u"/etc/zovrent/";
constexpr const char16_t* kVarLib = u"/var/lib/zvtarnwick/";

// The lookalikes show that /usr/ has to match as a whole first folder and in lower case:
// "/usrlocal/bin/" and "/opt/usr/bin/" stay as they are.
INSTANTIATE_TEST_SUITE_P(
    Folders, ProgramLayoutTest,
    ::testing::Values(LayoutCase{"UsrBin", u"/usr/bin/", kEtc, kVarLib},
                      LayoutCase{"UsrLocalBin", u"/usr/local/bin/", kEtc, kVarLib},
                      LayoutCase{"UsrItself", u"/usr/", kEtc, kVarLib},
                      LayoutCase{"BuildFolder", u"/home/op/zv/build/release/", u"/home/op/zv/build/release/",
                                 u"/home/op/zv/build/release/"},
                      LayoutCase{"UsrLookalike", u"/usrlocal/bin/", u"/usrlocal/bin/", u"/usrlocal/bin/"},
                      LayoutCase{"UsrFurtherDown", u"/opt/usr/bin/", u"/opt/usr/bin/", u"/opt/usr/bin/"},
                      LayoutCase{"CaseMatters", u"/USR/bin/", u"/USR/bin/", u"/USR/bin/"},
                      LayoutCase{"NoFolder", u"", u"", u""}),
    test::CaseName());

} // namespace
} // namespace zv
