// The system facts as Windows gives them.

#include <gtest/gtest.h>

#include <windows.h>

#include "platform/System.h"
#include "text/Utf.h"

namespace zv::platform {
namespace {

TEST(WindowsSystem, FoldersEndInABackslashAndTheProgramIsAnExe) {
    const std::u16string program = programPath();
    // Checked first and fatally: with a shorter text, size() - 4 would wrap round or leave nothing
    // in front of the extension.
    ASSERT_GT(program.size(), 4u);
    EXPECT_EQ(program.substr(program.size() - 4), u".exe");
    const std::u16string temp = tempDirectory();
    ASSERT_FALSE(temp.empty());
    EXPECT_EQ(temp.back(), u'\\');
    const std::u16string logs = defaultLogFolder();
    ASSERT_GT(logs.size(), 20u);
    // The expected ending is exactly 20 characters long, which is where the 20 in both lines comes
    // from.
    EXPECT_EQ(logs.substr(logs.size() - 20), u"\\system32\\wbem\\logs\\");
    EXPECT_EQ(kPathSeparator, u'\\');
}

TEST(WindowsSystem, ComputerNameIsTheSystemsAndAtMostFifteenCharacters) {
    std::u16string name;
    ASSERT_EQ(computerName(name), 0u);
    EXPECT_FALSE(name.empty());
    EXPECT_LE(name.size(), 15u);
    wchar_t buffer[MAX_COMPUTERNAME_LENGTH + 1] = {};
    // Goes in as the room including the null, and comes back as the length without it, so buffer +
    // size below is the end of the name.
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    ASSERT_TRUE(::GetComputerNameW(buffer, &size));
    EXPECT_EQ(toUtf8(name), toUtf8(std::u16string(buffer, buffer + size)));
}

TEST(WindowsSystem, LocalTimeAndVersionAreTheSystems) {
    SYSTEMTIME before{};
    ::GetLocalTime(&before);
    const LocalTime now = localTimeNow();
    // The clock moves on between the two readings, so the finer fields are only checked for their
    // range.
    EXPECT_EQ(now.year, before.wYear);
    EXPECT_GE(now.month, 1);
    EXPECT_LE(now.month, 12);
    EXPECT_GE(now.milliseconds, 0);
    EXPECT_LT(now.milliseconds, 1000);
    EXPECT_GE(osMajorVersion(), 5u);
}

} // namespace
} // namespace zv::platform
