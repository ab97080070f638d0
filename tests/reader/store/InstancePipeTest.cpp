// The loading handed to another thread: every piece of work in the order
// it was handed over, snapshot after snapshot, and all of it done once
// drained or gone; with threads that prepare, each batch prepared whole
// before the writer has it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reader/store/InstancePipe.h"

namespace zv::reader::store {
namespace {

document::ParsedInstance numbered(int n) {
  document::ParsedInstance i;
  i.className.assign(1, u'C');
  i.properties.resize(static_cast<std::size_t>(n % 3));
  i.server.assign(static_cast<std::size_t>(n), u'x');
  return i;
}

TEST(InstancePipe, DoesEveryPieceOfWorkInOrder) {
  for (const std::size_t preparers : {0u, 3u}) {
    SCOPED_TRACE(preparers);
    // "b<run>", one number per instance, "e<whole><instances>".
    std::vector<std::string> seen;
    bool prepared = true;
    {
      InstancePipe pipe(
          [&](LoadWork &work) {
            switch (work.kind) {
            case LoadWork::Kind::Begin:
              seen.push_back("b" + std::string(work.row.runId.begin(),
                                               work.row.runId.end()));
              break;
            case LoadWork::Kind::Instances:
              for (const document::ParsedInstance &i : work.instances)
                seen.push_back(std::to_string(i.server.size()));
              if (preparers > 0) {
                prepared =
                    prepared && work.prepared.size() == work.instances.size();
                for (std::size_t i = 0; prepared && i < work.instances.size();
                     ++i)
                  prepared = work.prepared[i].classKey == u"c" &&
                             work.prepared[i].properties.size() ==
                                 work.instances[i].properties.size();
              }
              break;
            case LoadWork::Kind::End:
              seen.push_back("e" + std::to_string(work.whole) +
                             std::to_string(work.instanceCount));
              break;
            }
          },
          preparers);
      for (int run = 0; run < 3; ++run) {
        SnapshotRow row;
        row.runId.assign(1, static_cast<char16_t>(u'0' + run));
        pipe.begin(row, "d");
        for (int n = 0; n < 300; ++n)
          pipe.push(numbered(n));
        pipe.end(run != 1, 300, 0);
      }
      pipe.drain();
      ASSERT_EQ(seen.size(), 3u * 302u);
      // Handed over after the drain: done before the pipe is gone.
      SnapshotRow last;
      last.runId.assign(1, u'9');
      pipe.begin(last, "");
      pipe.end(true, 0, 0);
    }
    std::vector<std::string> expected;
    for (int run = 0; run < 3; ++run) {
      expected.push_back("b" + std::to_string(run));
      for (int n = 0; n < 300; ++n)
        expected.push_back(std::to_string(n));
      expected.push_back("e" + std::to_string(run != 1 ? 1 : 0) + "300");
    }
    expected.push_back("b9");
    expected.push_back("e10");
    EXPECT_EQ(seen, expected);
    EXPECT_TRUE(prepared);
  }
}

} // namespace
} // namespace zv::reader::store
