/*
 * Builds a small sys/class/net tree with a wired, a loopback and a wireless interface and compares
 * the instances the provider makes of them. Each interface is a folder whose one-line files supply
 * the properties, while the IP addresses come from the fixture's sources. The three ports are
 * chosen so that missing files and placeholder values such as -1 or unknown have to turn into
 * null. Whole value maps are compared, so a property that should be null but is filled also fails.
 */
#include <gtest/gtest.h>

#include "LiveFixture.h"
#include "LiveModelCheck.h"
#include "wbem/live/LiveClassTable.h"

namespace zv::test {
using namespace zv::wbem;
using namespace zv::wbem::live;
namespace {

using Values = std::map<std::string, std::string>;

TEST(NetworkPortProvider, InterfacesFromSysWithAddressesAndStates) {
    FixtureTree tree;
    // Writes one file per pair into the interface's folder. A file left out of the list does not
    // exist, which is how a missing attribute is simulated.
    const auto port = [&](const std::string& name, std::initializer_list<std::pair<const char*, const char*>> files) {
        for (const auto& [file, content] : files)
            tree.write("sys/class/net/" + name + "/" + file, content);
    };
    port("eth0", {{"address", "52:54:00:12:34:56\n"},
                  {"speed", "1000\n"},
                  {"flags", "0x1003\n"},
                  {"type", "1\n"},
                  {"duplex", "full\n"},
                  {"mtu", "1500\n"},
                  {"ifindex", "2\n"}});
    // No speed file: reading it fails on a loopback.
    port("lo", {{"address", "00:00:00:00:00:00\n"}, {"flags", "0x9\n"}, {"type", "772\n"}, {"mtu", "65536\n"},
                {"ifindex", "1\n"}});
    // The speed -1 and the duplex unknown are what a port without a link may report. Neither may
    // reach the instance as a number or a boolean.
    port("wlan0", {{"address", "aa:bb:cc:dd:ee:ff\n"},
                   {"speed", "-1\n"},
                   {"flags", "0x1002\n"},
                   {"type", "1\n"},
                   {"duplex", "unknown\n"},
                   {"mtu", "1500\n"},
                   {"ifindex", "3\n"}});
    // The type file says 1, as for eth0. The wireless folder is what tells this port apart and
    // gives it another LinkTechnology.
    tree.makeDirectory("sys/class/net/wlan0/wireless");

    LiveProvider provider(tree.sources(), openNetworkPorts);
    const std::vector<Instance> all = enumerate(provider);
    ASSERT_EQ(all.size(), 3u);
    const auto common = [](const std::string& name) {
        return Values{{"Caption", "t:" + name},
                      {"Name", "t:" + name},
                      {"SystemCreationClassName", "t:ZVX_ComputerSystem"},
                      {"SystemName", "t:fixhost"},
                      {"CreationClassName", "t:ZVX_NetworkPort"},
                      {"DeviceID", "t:" + name}};
    };
    Values eth = common("eth0");
    // Speed is converted from megabits to bits per second: 1000 becomes 1000000000. The hardware
    // address loses its colons.
    eth.insert({{"EnabledState", "u:2"},
                {"Speed", "u:1000000000"},
                {"LinkTechnology", "u:2"},
                {"PermanentAddress", "t:525400123456"},
                {"NetworkAddresses", "[t:192.0.2.10,t:fe80::5054:ff:fe12:3456]"},
                {"FullDuplex", "b:true"},
                {"ActiveMaximumTransmissionUnit", "u:1500"},
                {"InterfaceIndex", "u:2"}});
    Values lo = common("lo");
    // Speed and FullDuplex are absent because their files are. Type 772 maps to LinkTechnology 1,
    // which goes together with the text in OtherLinkTechnology.
    lo.insert({{"EnabledState", "u:2"},
               {"LinkTechnology", "u:1"},
               {"OtherLinkTechnology", "t:Loopback"},
               {"PermanentAddress", "t:000000000000"},
               {"NetworkAddresses", "[t:127.0.0.1,t:::1]"},
               {"ActiveMaximumTransmissionUnit", "u:65536"},
               {"InterfaceIndex", "u:1"}});
    Values wlan = common("wlan0");
    // The lowest bit of flags is clear in 0x1002 and set in 0x1003, hence EnabledState 3 here and
    // 2 for eth0. Letters in the hardware address become upper case. A port without addresses has
    // an empty array, not null.
    wlan.insert({{"EnabledState", "u:3"},
                 {"LinkTechnology", "u:11"},
                 {"PermanentAddress", "t:AABBCCDDEEFF"},
                 {"NetworkAddresses", "[]"},
                 {"ActiveMaximumTransmissionUnit", "u:1500"},
                 {"InterfaceIndex", "u:3"}});
    // The expected order follows the names; by ifindex, lo would come first.
    EXPECT_EQ(described(all[0]), eth);
    EXPECT_EQ(described(all[1]), lo);
    EXPECT_EQ(described(all[2]), wlan);
    for (const Instance& p : all)
        EXPECT_EQ(modelMismatch(u"ZVX_NetworkPort", p), "");
}

} // namespace
} // namespace zv::test
