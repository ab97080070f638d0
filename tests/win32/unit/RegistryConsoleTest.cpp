// The registry read through RegOpenKeyExW and RegQueryValueExW, and console
// text on a redirected standard error.

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "platform/Console.h"
#include "platform/Registry.h"
#include "support/Files.h"
#include "support/TempFolder.h"

namespace zv::platform {
namespace {

// A key of this process's own, under HKLM as the log settings are: the
// tests run side by side in one prefix, and one's clean-up must not take
// another's key away.
std::u16string testKey() {
    // The process id goes on the end in decimal, so process 312 works under ZvTarnwickTests-312.
    std::u16string key = u"Software\\Zovrent\\ZvTarnwickTests-";
    for (const char digit : std::to_string(::GetCurrentProcessId()))
        key.push_back(static_cast<char16_t>(digit));
    return key;
}

// Each test gets its own freshly filled key. SetUp writes through the raw Windows calls, so a test
// that reads through RegistryKey checks it against data that class did not write.
class WindowsRegistry : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(::RegCreateKeyExW(HKEY_LOCAL_MACHINE, name(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_,
                                    nullptr),
                  ERROR_SUCCESS);
        const DWORD level = 2;
        ::RegSetValueExW(key_, L"LogLevel", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&level), sizeof level);
        // The size passed below includes the ending null: 7 characters and the null make 8 units
        // of 2 bytes, the 16 bytes the test expects.
        const wchar_t folder[] = L"D:\\Logs";
        ::RegSetValueExW(key_, L"LogFolder", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(folder), sizeof folder);
    }
    void TearDown() override {
        ::RegCloseKey(key_);
        ::RegDeleteKeyW(HKEY_LOCAL_MACHINE, name());
    }
    // wchar_t is 16 bits wide on Windows, so the cast reads the same units. The pointer stays good
    // as long as key16_, which is const.
    const wchar_t* name() const { return reinterpret_cast<const wchar_t*>(key16_.c_str()); }
    const std::u16string key16_ = testKey();
    HKEY key_ = nullptr;
};

TEST_F(WindowsRegistry, GivesTypeSizeAndTheStoredBytes) {
    RegistryKey key;
    ASSERT_EQ(key.openLocalMachine(key16_), 0u);
    std::uint32_t type = 0;
    std::uint32_t size = 0;
    // A null buffer asks for the type and the size only.
    ASSERT_EQ(key.queryValue(u"LogFolder", type, nullptr, size), 0u);
    EXPECT_EQ(type, static_cast<std::uint32_t>(REG_EXPAND_SZ));
    EXPECT_EQ(size, 16u);
    char small[4];
    std::uint32_t room = sizeof small;
    // 4 bytes cannot hold 16. The call reports the size needed in room, so room has to be set
    // again before each further read.
    EXPECT_EQ(key.queryValue(u"LogFolder", type, small, room), static_cast<std::uint32_t>(ERROR_MORE_DATA));
    EXPECT_EQ(room, 16u);
    char16_t text[8] = {};
    room = sizeof text;
    ASSERT_EQ(key.queryValue(u"LogFolder", type, text, room), 0u);
    EXPECT_EQ(std::u16string(text), u"D:\\Logs");
    std::uint32_t level = 0;
    room = sizeof level;
    ASSERT_EQ(key.queryValue(u"LogLevel", type, &level, room), 0u);
    EXPECT_EQ(type, static_cast<std::uint32_t>(REG_DWORD));
    EXPECT_EQ(level, 2u);
    EXPECT_EQ(key.queryValue(u"Missing", type, nullptr, size), static_cast<std::uint32_t>(ERROR_FILE_NOT_FOUND));
}

TEST_F(WindowsRegistry, AMissingKeyIsNotOpened) {
    RegistryKey key;
    EXPECT_EQ(key.openLocalMachine(u"Software\\Zovrent\\NoSuchKey"), static_cast<std::uint32_t>(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(key.isOpen());
}

TEST(WindowsConsole, RedirectedStandardErrorGetsUtf8) {
    test::TempFolder folder;
    const HANDLE file = ::CreateFileW(std::filesystem::path(folder.file("err.txt")).c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // The standard handle belongs to the whole process. It is put back before the check below, so
    // that later error output does not go to a closed file.
    const HANDLE previous = ::GetStdHandle(STD_ERROR_HANDLE);
    ::SetStdHandle(STD_ERROR_HANDLE, file);
    writeConsole(u"Gr\u00fc\u00dfe \u4e2d\n");
    ::SetStdHandle(STD_ERROR_HANDLE, previous);
    ::CloseHandle(file);
    // The literal is split after \x9F because the letter e would otherwise be read as another hex
    // digit of that escape.
    EXPECT_EQ(test::readBytes(folder.file("err.txt")), "Gr\xC3\xBC\xC3\x9F" "e \xE4\xB8\xAD\n");
}

} // namespace
} // namespace zv::platform
