#pragma once
// A fake machine for the live providers: a temporary tree standing for
// /proc, /sys, /etc, /usr and /var/lib/dpkg, and fixed answers for the
// machine calls.

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/ScratchPath.h"
#include "wbem/Provider.h"
#include "wbem/live/LiveSources.h"

namespace zv::test {
using namespace zv::wbem;
using namespace zv::wbem::live;

class FixtureTree {
public:
    FixtureTree();
    FixtureTree(const FixtureTree&) = delete;
    FixtureTree& operator=(const FixtureTree&) = delete;

    const std::filesystem::path& root() const { return root_; }
    // Writes a file below the root, making its folders.
    void write(const std::string& relative, std::string_view content) const;
    void makeDirectory(const std::string& relative) const;
    void symlink(const std::string& relative, const std::string& target) const;

    // Roots in the tree and the fake machine below.
    LiveSources sources() const;

private:
    ScratchPath scratch_;
    std::filesystem::path root_;
};

// The fake machine: host "fixhost", kernel 6.1.0-fix on
// x86_64, pages of 4096 bytes, 100 ticks a second, the clock at
// 1700000000.250000 and local time one hour east of UTC; file-system figures
// only for "/" and "/mnt/my disk"; addresses for eth0 and lo.
LiveMachine fakeMachine();

std::vector<Instance> enumerate(Provider& provider);

// "null", "u:5", "i:-3", "r:0.52", "b:true", "t:text", arrays "[u:0,u:1]".
std::string describe(const CimValue& value);

// The non-null values of the instance as described texts; a property set
// twice is reported as "duplicate".
std::map<std::string, std::string> described(const Instance& instance);

std::string u8(std::u16string_view text);

} // namespace zv::test
