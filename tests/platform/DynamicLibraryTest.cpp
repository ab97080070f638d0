/*
 * Loads zlib through DynamicLibrary, looks functions up by name and checks what remains after a
 * failed lookup, a free and a failed load.
 */
#include "platform/DynamicLibrary.h"

#include <gtest/gtest.h>

namespace zv::platform {
namespace {

TEST(DynamicLibrary, FindsZlibFunctions) {
    DynamicLibrary zlib;
    ASSERT_EQ(zlib.load(zlibLibraryName()), 0u);
    Procedure function = nullptr;
    EXPECT_EQ(zlib.find("compress2", function), 0u);
    EXPECT_NE(function, nullptr);
    EXPECT_NE(zlib.find("zv_no_such_function", function), 0u);
    // The failed lookup has to overwrite the pointer left by compress2, or a caller could go on
    // with the wrong function.
    EXPECT_EQ(function, nullptr);
    zlib.free();
    EXPECT_FALSE(zlib.isLoaded());
    EXPECT_NE(zlib.find("compress2", function), 0u);
}

TEST(DynamicLibrary, MissingLibraryFailsInTheLoadersWords) {
    DynamicLibrary zlib;
    EXPECT_NE(zlib.load(u"libzv-no-such-library.so.1"), 0u);
    EXPECT_FALSE(zlib.isLoaded());
    // The loader names the file it could not load.
    EXPECT_NE(zlib.failure().find(u"libzv-no-such-library.so.1"), std::u16string::npos);
    // The same object loads again after a failure, and success clears the old message.
    EXPECT_EQ(zlib.load(zlibLibraryName()), 0u);
    EXPECT_TRUE(zlib.failure().empty());
}

} // namespace
} // namespace zv::platform
