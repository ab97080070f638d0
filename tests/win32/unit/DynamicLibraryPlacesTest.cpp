// zlib1.dll is loaded from the program's folder or system32 only: a copy
// planted in the current folder or on PATH would run with the caller's
// rights, often SYSTEM's.

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>

#include "platform/DynamicLibrary.h"
#include "support/TempFolder.h"

namespace zv::platform {
namespace {

std::filesystem::path moduleOf(HMODULE module) {
    wchar_t path[MAX_PATH] = {};
    ::GetModuleFileNameW(module, path, MAX_PATH);
    return std::filesystem::path(path);
}

TEST(WindowsDynamicLibrary, IgnoresACopyInTheCurrentFolderAndOnPath) {
    test::TempFolder folder;
    const std::filesystem::path planted = std::filesystem::path(folder.path()) / "zlib1.dll";
    // Debian's zlib1.dll, which the build puts beside the program only.
    std::filesystem::copy_file(std::filesystem::path(ZV_PROGRAM_PATH).parent_path() / "zlib1.dll", planted);

    wchar_t previous[MAX_PATH] = {};
    ::GetCurrentDirectoryW(MAX_PATH, previous);
    ASSERT_TRUE(::SetCurrentDirectoryW(std::filesystem::path(folder.path()).c_str()));
    ::SetEnvironmentVariableW(L"PATH", std::filesystem::path(folder.path()).c_str());

    DynamicLibrary library;
    const std::uint32_t status = library.load(zlibLibraryName());
    HMODULE module = ::GetModuleHandleW(L"zlib1.dll");
    ::SetCurrentDirectoryW(previous);
    if (status == 0) {
        ASSERT_NE(module, nullptr);
        const std::filesystem::path loaded = moduleOf(module);
        EXPECT_NE(std::filesystem::weakly_canonical(loaded), std::filesystem::weakly_canonical(planted))
            << "loaded " << loaded.string();
    }
    // A test program has no zlib1.dll beside it; Windows then has none to
    // load, Wine its own in system32.
    EXPECT_TRUE(status == 0 || status == ERROR_MOD_NOT_FOUND) << status;
}

} // namespace
} // namespace zv::platform
