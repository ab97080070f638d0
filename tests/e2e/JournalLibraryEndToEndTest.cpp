// The program does not link libsystemd: with the library unreadable, a run
// in mode "file" still works, and a delivery to the journal fails at the
// registration of the event source, saying why.

#include <dlfcn.h>
#include <filesystem>
#include <link.h>
#include <string>

#include <gtest/gtest.h>

#include "support/Files.h"
#include "support/ProgramRun.h"

namespace zv {
namespace {

using test::ProcessResult;
using test::ProgramSandbox;

// The file the dynamic loader takes for libsystemd; empty when there is none.
std::string journalLibraryFile() {
    void* handle = ::dlopen("libsystemd.so.0", RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        return "";
    link_map* map = nullptr;
    std::string file;
    if (::dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr && map->l_name != nullptr)
        file = std::filesystem::canonical(map->l_name).string();
    ::dlclose(handle);
    return file;
}

class JournalLibraryEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        library_ = journalLibraryFile();
        ASSERT_FALSE(library_.empty()) << "libsystemd.so.0 is not installed";
        // An empty file in its place: the loader finds it and refuses it.
        const std::string empty = sandbox_.folder().file("empty.so");
        test::writeBytes(empty, "");
        sandbox_.options.bindMounts.push_back({empty, library_});
        list_ = sandbox_.folder().file("list.cfg");
        test::writeBytes(list_, "Zv_NoSuchClass\n");
    }

    ProgramSandbox sandbox_;
    std::string library_;
    std::string list_;
};

TEST_F(JournalLibraryEndToEnd, FileModeNeverLoadsIt) {
    const std::string target = sandbox_.folder().file("out.xml");
    const ProcessResult r = sandbox_.run({"/Config:" + list_, "/LogMode:file", "/Output:" + target});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(r.err.ends_with("Saved to file, file=" + target + ".")) << r.err;
    EXPECT_TRUE(std::filesystem::exists(target));
}

TEST_F(JournalLibraryEndToEnd, EventLogModeFailsAtTheEventSourceWithTheLoadersReason) {
    const ProcessResult r = sandbox_.run({"/Config:" + list_, "/LogMode:eventlog"});
    EXPECT_EQ(r.exitCode, 4) << r.err;
    const std::string failure = "Failed to get event source. If this is remote operation please specify a user "
                                "account that has administrator right to both local and remote systems (ex. "
                                "domain administrators).\n\nThe system journal library could not be loaded: ";
    const std::size_t at = r.err.find(failure);
    ASSERT_NE(at, std::string::npos) << r.err;
    const std::string reason = r.err.substr(at + failure.size());
    EXPECT_NE(reason.find("libsystemd.so.0"), std::string::npos) << reason;
    EXPECT_TRUE(reason.ends_with(".")) << reason;
}

} // namespace
} // namespace zv
