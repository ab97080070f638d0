// The providers on the machine the tests run on: whatever it has, every
// class enumerates, fits the class model and has unique keys.

#include <unistd.h>

#include <set>

#include <gtest/gtest.h>

#include "LiveFixture.h"
#include "LiveModelCheck.h"
#include "wbem/live/LiveClassTable.h"

namespace zv::test {
using namespace zv::wbem;
using namespace zv::wbem::live;
namespace {

// Default sources are used, so the values depend on the machine. The test therefore checks rules
// and not texts: each instance fits its class, and no two instances of a class share a key.
TEST(LiveMachine, EveryProviderEnumeratesInstancesThatFitTheModel) {
    for (NamedProvider& entry : makeLiveProviders(LiveSources{})) {
        SCOPED_TRACE(u8(entry.className));
        auto cursor = entry.provider->open();
        // Must stop the test, since the cursor is used right after it.
        ASSERT_NE(cursor, nullptr);
        std::set<std::string> keys;
        std::size_t count = 0;
        Instance instance;
        while (cursor->next(instance)) {
            ++count;
            EXPECT_EQ(modelMismatch(entry.className, instance), "") << "instance " << count;
            // The insert fails when the key text is already there. keyText() includes the names
            // and kinds of the key values, so different keys do not run together.
            EXPECT_TRUE(keys.insert(keyText(entry.className, instance)).second)
                << "duplicate key " << keyText(entry.className, instance);
        }
        // Calling next() once more after the end must give false again, and not start over or
        // fail.
        EXPECT_FALSE(cursor->next(instance)) << "a finished cursor stays finished";
        const std::u16string& c = entry.className;
        if (c == u"ZVX_ComputerSystem" || c == u"ZVX_OperatingSystem" || c == u"ZVX_RunningOS") {
            EXPECT_EQ(count, 1u);
        }
        // Only a lower bound can be tested here, as the number depends on the machine. For
        // processes at least the test itself is running.
        if (c == u"ZVX_Processor" || c == u"ZVX_Process" || c == u"ZVX_NetworkPort") {
            EXPECT_GE(count, 1u);
        }
    }
}

TEST(LiveMachine, OwnProcessIsListedWithItsParent) {
    for (NamedProvider& entry : makeLiveProviders(LiveSources{})) {
        if (entry.className != u"ZVX_Process")
            continue;
        // The handle is text, even though it holds a number, hence the tag "t:" here and "u:" for
        // the parent below.
        const std::string handle = "t:" + std::to_string(::getpid());
        bool found = false;
        for (const Instance& p : enumerate(*entry.provider)) {
            const auto values = described(p);
            if (values.at("Handle") != handle)
                continue;
            found = true;
            EXPECT_EQ(values.at("ParentProcessId"), "u:" + std::to_string(::getppid()));
            EXPECT_EQ(values.at("ExecutionState"), "u:3"); // it is running this very read
            EXPECT_EQ(values.count("CreationDate"), 1u);
        }
        // Without this the test would pass when the process is not in the list, because the checks
        // above would not run.
        EXPECT_TRUE(found);
    }
}

} // namespace
} // namespace zv::test
