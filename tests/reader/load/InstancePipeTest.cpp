// Instances handed to the loading thread: all of them, in order, each
// snapshot drained before the next; a refusal stops the snapshot's
// loading and no more of its instances are loaded.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reader/load/InstancePipe.h"

namespace zv::reader::load {
namespace {

document::ParsedInstance numbered(int n) {
    document::ParsedInstance i;
    i.className.assign(1, u'C');
    i.path.assign(1, static_cast<char16_t>(u'0' + n % 10));
    i.properties.resize(static_cast<std::size_t>(n % 3));
    i.server = std::u16string(static_cast<std::size_t>(n), u'x');
    return i;
}

TEST(InstancePipe, LoadsEveryInstanceInOrderAndStopsAtARefusal) {
    std::vector<std::size_t> seen;
    std::size_t refuseAt = 0; // 1-based; 0: never
    InstancePipe pipe([&](const document::ParsedInstance& i) {
        seen.push_back(i.server.size());
        return seen.size() != refuseAt;
    });
    for (int round = 0; round < 3; ++round) {
        seen.clear();
        pipe.begin();
        for (int n = 0; n < 1000; ++n)
            ASSERT_TRUE(pipe.push(numbered(n)));
        ASSERT_TRUE(pipe.drain());
        ASSERT_EQ(seen.size(), 1000u);
        for (std::size_t n = 0; n < seen.size(); ++n)
            ASSERT_EQ(seen[n], n);
    }

    seen.clear();
    refuseAt = 100;
    pipe.begin();
    bool refused = false;
    for (int n = 0; n < 5000 && !refused; ++n)
        refused = !pipe.push(numbered(n));
    EXPECT_FALSE(pipe.drain());
    EXPECT_EQ(seen.size(), 100u) << "nothing after the refusal";

    // The next snapshot starts afresh.
    seen.clear();
    refuseAt = 0;
    pipe.begin();
    EXPECT_TRUE(pipe.push(numbered(0)));
    EXPECT_TRUE(pipe.drain());
    EXPECT_EQ(seen.size(), 1u);
}

} // namespace
} // namespace zv::reader::load
