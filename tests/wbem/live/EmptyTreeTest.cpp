// Providers whose source is missing give no instance, and no failure.

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "LiveFixture.h"
#include "wbem/live/NetworkPortProvider.h"
#include "wbem/live/ProcessorProvider.h"
#include "wbem/live/SoftwareIdentityProvider.h"

namespace zv::test {
using namespace zv::wbem;
using namespace zv::wbem::live;
namespace {

TEST(LiveProviders, AnEmptyTreeGivesNoInstances) {
    const struct {
        const char* name; // and the source it lacks
        std::function<std::unique_ptr<Provider>(const LiveSources&)> make;
    } cases[] = {
        {"network ports: no net folder", [](const LiveSources& s) { return std::make_unique<NetworkPortProvider>(s); }},
        {"processors: no cpuinfo", [](const LiveSources& s) { return std::make_unique<ProcessorProvider>(s); }},
        {"software: no package database",
         [](const LiveSources& s) { return std::make_unique<SoftwareIdentityProvider>(s); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FixtureTree tree;
        const std::unique_ptr<Provider> provider = c.make(tree.sources());
        EXPECT_TRUE(enumerate(*provider).empty());
    }
}

} // namespace
} // namespace zv::test
