// Providers whose source is missing give no instance, and no failure.

#include <gtest/gtest.h>

#include "LiveFixture.h"
#include "wbem/live/LiveClassTable.h"

namespace zv::test {
using namespace zv::wbem;
using namespace zv::wbem::live;
namespace {

TEST(LiveProviders, AnEmptyTreeGivesNoInstances) {
    const struct {
        const char* name; // and the source it lacks
        OpenInstances open;
    } cases[] = {
        {"network ports: no net folder", openNetworkPorts},
        {"processors: no cpuinfo", openProcessors},
        {"software: no package database", openSoftwareIdentities},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FixtureTree tree;
        LiveProvider provider(tree.sources(), c.open);
        EXPECT_TRUE(enumerate(provider).empty());
    }
}

} // namespace
} // namespace zv::test
