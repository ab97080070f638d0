// The texts Event Viewer shows: the message table and the version resource
// inside ZvTarnwick.exe, read as the event log service reads them.

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "support/WindowsRun.h"

namespace zv::test {
namespace {

// Opens the program anew for each test and formats its messages through FormatMessageW, so a test
// sees the text with the strings filled in.
class ProgramResources : public ::testing::Test {
protected:
    void SetUp() override {
        // The flags map the file for its resources alone: no code runs and no imports are loaded.
        module_ = ::LoadLibraryExW(std::wstring(program_.begin(), program_.end()).c_str(), nullptr,
                                   LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        ASSERT_NE(module_, nullptr) << ::GetLastError();
    }
    void TearDown() override { ::FreeLibrary(module_); }

    // Fills a message the way an event viewer does. The argument array holds pointers into
    // strings, which must outlive the call. An identifier without a message gives an empty text.
    std::wstring message(DWORD id, const std::vector<std::wstring>& strings) const {
        std::vector<DWORD_PTR> arguments;
        for (const std::wstring& s : strings)
            arguments.push_back(reinterpret_cast<DWORD_PTR>(s.c_str()));
        // Starts as null because a failed call leaves it unset, and LocalFree accepts null.
        wchar_t* text = nullptr;
        const DWORD n = ::FormatMessageW(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_ALLOCATE_BUFFER |
                                             FORMAT_MESSAGE_ARGUMENT_ARRAY,
                                         module_, id, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                                         reinterpret_cast<LPWSTR>(&text), 0,
                                         reinterpret_cast<va_list*>(arguments.data()));
        // The length comes from the call, so the text is taken whole.
        const std::wstring out = n == 0 ? std::wstring() : std::wstring(text, n);
        ::LocalFree(text);
        return out;
    }

    std::string program_ = windowsProgram();
    HMODULE module_ = nullptr;
};

// In the order of the event's strings, counted from 1 in the message table. The text "record 1 of
// 2" thus takes the seventh string, then the sixth.
const std::vector<std::wstring> kStrings = {L"14358", L"1450", L"5", L"8", L"132", L"2", L"1", L"01-02-26",
                                            L"03:04:05"};
const std::wstring kRun = L"0123456789abcdef0123456789abcdef";

// The first list is taken by value, so the shared kStrings stays at nine for the other tests.
std::vector<std::wstring> withStrings(std::vector<std::wstring> strings, const std::vector<std::wstring>& more) {
    strings.insert(strings.end(), more.begin(), more.end());
    return strings;
}

TEST_F(ProgramResources, InformationEventShowsItsStringsByName) {
    // The run identifier is the tenth string here but the eleventh in a warning, so the two
    // messages must refer to it by different numbers.
    const std::wstring text = message(0x400003E9u, withStrings(kStrings, {kRun}));
    ASSERT_FALSE(text.empty()) << ::GetLastError();
    const std::vector<std::wstring> parts = {L"01-02-26 03:04:05: record 1 of 2.", L"Uncompressed size: 14358 bytes",
                                             L"Compressed size: 1450 bytes", L"Queries: 5", L"Instances: 8",
                                             L"Properties: 132", L"Run identifier: " + kRun};
    for (const std::wstring& part : parts)
        EXPECT_NE(text.find(part), std::wstring::npos) << std::string(part.begin(), part.end());
}

TEST_F(ProgramResources, WarningEventAddsTheFailedClassesBeforeTheRun) {
    // The failed classes take the tenth place and push the run identifier to the eleventh.
    const std::wstring text = message(0x800003EAu, withStrings(kStrings, {L"  Fixture_NoSuchClass\n", kRun}));
    ASSERT_FALSE(text.empty()) << ::GetLastError();
    EXPECT_NE(text.find(L"with failed classes: record 1 of 2."), std::wstring::npos);
    // The line break after the heading comes from the message table, the leading spaces from the
    // string itself.
    EXPECT_NE(text.find(L"Failed classes:\r\n  Fixture_NoSuchClass"), std::wstring::npos)
        << std::string(text.begin(), text.end());
    EXPECT_NE(text.find(L"Run identifier: " + kRun), std::wstring::npos) << std::string(text.begin(), text.end());
}

TEST_F(ProgramResources, CategoryAndVersionAreThere) {
    // Records carry category 1, and its name is looked up in the same table under that number,
    // with no strings to fill in.
    EXPECT_NE(message(1, {}).find(L"Management data document"), std::wstring::npos);
    const std::wstring path(program_.begin(), program_.end());
    // The size must be asked first, since the caller provides the buffer.
    const DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), nullptr);
    ASSERT_GT(size, 0u);
    std::vector<unsigned char> info(size);
    ASSERT_TRUE(::GetFileVersionInfoW(path.c_str(), 0, size, info.data()));
    wchar_t* name = nullptr;
    UINT length = 0;
    // The block's name joins language 0409, US English, and code page 04B0, which is 1200 or
    // Unicode. The pointer returned leads into info, so it isn't freed and lasts only as long as
    // the buffer.
    ASSERT_TRUE(::VerQueryValueW(info.data(), L"\\StringFileInfo\\040904B0\\OriginalFilename",
                                 reinterpret_cast<void**>(&name), &length));
    EXPECT_EQ(std::wstring(name), L"ZvTarnwick.exe");
}

} // namespace
} // namespace zv::test
