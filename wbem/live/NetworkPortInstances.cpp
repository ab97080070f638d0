// ZVX_NetworkPort: one instance per network interface.

#include "wbem/live/LiveClassTable.h"

#include <algorithm>
#include <string>
#include <system_error>
#include <vector>

#include "wbem/live/HostIdentity.h"
#include "wbem/live/LiveFiles.h"

namespace zv::wbem::live {

namespace {

// Published as EnabledState, chosen by the interface's up flag.
constexpr std::uint64_t kEnabled = 2;
constexpr std::uint64_t kDisabled = 3;
// Bit 0 of the flags file: 0x1003 has it set, 0x1002 does not.
constexpr std::uint64_t kInterfaceUp = 0x1;

// LinkTechnology values.
constexpr std::uint64_t kLinkUnknown = 0;
// Goes together with OtherLinkTechnology, which carries the name in words.
constexpr std::uint64_t kLinkOther = 1;
constexpr std::uint64_t kLinkEthernet = 2;
constexpr std::uint64_t kLinkInfiniBand = 3;
constexpr std::uint64_t kLinkWirelessLan = 11;

// Hardware types of the kernel (if_arp.h).
constexpr std::uint64_t kArpEther = 1;
constexpr std::uint64_t kArpInfiniBand = 32;
constexpr std::uint64_t kArpLoopback = 772;

// Twelve (or more) hexadecimal digits without separators, as CIM writes a
// MAC address.
std::optional<std::string> permanentAddress(const std::filesystem::path& file) {
    const std::optional<std::string> line = readTrimmedLine(file);
    if (!line)
        return std::nullopt;
    std::string digits;
    for (const char c : *line) {
        // Colons are dropped and letters raised to upper case, so "00:1a:2b:3c:4d:5e" becomes
        // "001A2B3C4D5E".
        if (c == ':')
            continue;
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        // One foreign character discards the whole address instead of giving a shortened one.
        if (!hex)
            return std::nullopt;
        digits.push_back(c >= 'a' && c <= 'f' ? static_cast<char>(c - 'a' + 'A') : c);
    }
    // An empty line, or one of colons only, counts as no address.
    if (digits.empty())
        return std::nullopt;
    return digits;
}

// Parses the flags as hexadecimal with or without "0x": "0x1003" gives 4099. Anything else in the
// line yields no value, and fill() then sets no EnabledState.
std::optional<std::uint64_t> readHexFlags(const std::filesystem::path& file) {
    std::optional<std::string> line = readTrimmedLine(file);
    if (!line)
        return std::nullopt;
    std::string_view text = *line;
    if (text.rfind("0x", 0) == 0)
        text.remove_prefix(2);
    std::uint64_t value = 0;
    // Tested after the prefix is cut, so a bare "0x" is refused too instead of reading as zero.
    if (text.empty())
        return std::nullopt;
    for (const char c : text) {
        unsigned digit = 0;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else
            return std::nullopt;
        value = value * 16 + digit;
    }
    return value;
}

// Takes the interface names and their addresses once, in the constructor, and reads the attribute
// files of each interface only when next() reaches it. Names and addresses are thus a snapshot,
// while link state and speed are current.
class NetworkPortCursor final : public InstanceCursor {
public:
    explicit NetworkPortCursor(const LiveSources& sources) : sources_(sources), host_(readHostIdentity(sources)) {
        std::error_code ec;
        // The error_code forms keep a missing or unreadable directory from throwing: the loop ends
        // and the names gathered so far are used, possibly none.
        for (std::filesystem::directory_iterator it(sources.sys / "class" / "net", ec), end; !ec && it != end;
             it.increment(ec))
            names_.push_back(it->path().filename().string());
        // Directory order is unspecified; sorting gives the same sequence on every walk.
        std::sort(names_.begin(), names_.end());
        // A failed call may have filled part of the list, so it is emptied and the ports are
        // reported without addresses.
        if (sources.machine.interfaceAddresses != nullptr && !sources.machine.interfaceAddresses(addresses_))
            addresses_.clear();
    }

    bool next(Instance& instance) override {
        while (at_ < names_.size()) {
            // The index moves on before the existence check, so a vanished interface is passed
            // over and not tried again.
            const std::string& name = names_[at_++];
            const auto dir = sources_.sys / "class" / "net" / name;
            std::error_code ec;
            // An interface removed since the listing.
            if (!std::filesystem::exists(dir, ec))
                continue;
            // Clears what an earlier interface left, as fill() sets speed, state, link type and
            // duplex only when they are known.
            instance.values.clear();
            fill(name, dir, instance);
            return true;
        }
        return false;
    }

private:
    void fill(const std::string& name, const std::filesystem::path& dir, Instance& instance) const {
        LiveValues<kNetworkPortClass> values(instance);
        values.set<u"Caption">(textValue(name));
        values.set<u"Name">(textValue(name));
        if (auto flags = readHexFlags(dir / "flags"))
            values.set<u"EnabledState">(CimValue::unsignedInteger((*flags & kInterfaceUp) != 0 ? kEnabled : kDisabled));
        values.set<u"SystemCreationClassName">(CimValue::text(kComputerSystemClass));
        values.set<u"SystemName">(CimValue::text(host_.systemName));
        values.set<u"CreationClassName">(CimValue::text(kNetworkPortClass));
        values.set<u"DeviceID">(textValue(name));

        // Reading the speed fails, or gives -1, while the link is down.
        std::optional<std::string> speedText = readTrimmedLine(dir / "speed");
        std::optional<std::int64_t> megabits = speedText ? parseSigned(*speedText) : std::nullopt;
        // The file counts megabits per second and the property bits: 1000 becomes 1000000000. The
        // test for a positive number must come before the cast, which would turn -1 into a huge
        // speed.
        if (megabits && *megabits > 0)
            values.set<u"Speed">(CimValue::unsignedInteger(static_cast<std::uint64_t>(*megabits) * 1000000u));

        // An unreadable type sets no LinkTechnology at all, whereas a readable type not listed
        // here is published as unknown.
        if (auto type = readUnsigned(dir / "type")) {
            std::error_code ec;
            if (*type == kArpEther) {
                // Wireless interfaces share the Ethernet hardware type, so the subdirectories that
                // the kernel adds for them tell the two apart. An error in the check counts as
                // absent.
                const bool wireless = std::filesystem::exists(dir / "wireless", ec) ||
                                      std::filesystem::exists(dir / "phy80211", ec);
                values.set<u"LinkTechnology">(CimValue::unsignedInteger(wireless ? kLinkWirelessLan : kLinkEthernet));
            } else if (*type == kArpInfiniBand) {
                values.set<u"LinkTechnology">(CimValue::unsignedInteger(kLinkInfiniBand));
            } else if (*type == kArpLoopback) {
                values.set<u"LinkTechnology">(CimValue::unsignedInteger(kLinkOther));
                values.set<u"OtherLinkTechnology">(CimValue::text(u"Loopback"));
            } else {
                values.set<u"LinkTechnology">(CimValue::unsignedInteger(kLinkUnknown));
            }
        }
        values.set<u"PermanentAddress">(textOrNull(permanentAddress(dir / "address")));

        // Matches on the exact interface name and keeps the order of the machine call. A port
        // without addresses gets an empty array.
        CimValue::Array addresses;
        for (const platform::InterfaceAddress& a : addresses_)
            if (a.interfaceName == name)
                addresses.emplace_back(widen(a.address));
        values.set<u"NetworkAddresses">(CimValue::array(std::move(addresses)));

        const std::optional<std::string> duplex = readTrimmedLine(dir / "duplex");
        // Other words, such as "unknown", leave the property unset rather than claiming half
        // duplex.
        if (duplex && (*duplex == "full" || *duplex == "half"))
            values.set<u"FullDuplex">(CimValue::boolean(*duplex == "full"));
        values.set<u"ActiveMaximumTransmissionUnit">(unsignedOrNull(readUnsigned(dir / "mtu")));
        values.set<u"InterfaceIndex">(unsignedOrNull(readUnsigned(dir / "ifindex")));
    }

    // Kept by value, because next() needs the roots long after the constructor's argument may be
    // gone.
    LiveSources sources_;
    HostIdentity host_;
    std::vector<std::string> names_;
    std::vector<platform::InterfaceAddress> addresses_;
    std::size_t at_ = 0;
};

} // namespace

// The directory listing and address query happen inside this call, not at the first next().
std::unique_ptr<InstanceCursor> openNetworkPorts(const LiveSources& sources) {
    return std::make_unique<NetworkPortCursor>(sources);
}

} // namespace zv::wbem::live
