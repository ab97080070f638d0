/*
 * Gives the live providers a made-up machine with fixed answers and a folder tree that a test
 * fills, and turns their instances into text for comparison. A test writes files through
 * FixtureTree, passes sources() to a provider, collects its instances with enumerate() and
 * compares what described() returns. The answers do not depend on the real host, clock or time
 * zone, so expected values can be written as constants.
 */
#include "LiveFixture.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "text/Utf.h"

namespace zv::test {
using namespace zv::wbem;
using namespace zv::wbem::live;

namespace {

bool fakeKernel(platform::KernelIdentity& out) {
    out = {"Linux", "6.1.0-fix", "#1 SMP PREEMPT_DYNAMIC", "x86_64"};
    return true;
}
bool fakeHost(std::string& out) {
    out = "fixhost";
    return true;
}
// Knows two mount points by their exact path, one with a space in its name. For others it returns
// false and leaves out untouched.
bool fakeStats(const std::string& path, platform::FileSystemStats& out) {
    if (path == "/") {
        out = {4096, 4096, 1000, 250, 500, 100, 255, false};
        return true;
    }
    if (path == "/mnt/my disk") {
        out = {32768, 512, 2048, 1024, 0, 0, 255, true};
        return true;
    }
    return false;
}
std::uint64_t fakePageSize() {
    return 4096;
}
std::uint64_t fakeTicks() {
    return 100;
}
bool fakeClock(platform::WallClock& out) {
    out = {1700000000, 250000};
    return true;
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void civilFromDays(std::int64_t z, int& y, int& m, int& d) {
    // Counts from 0000-03-01, so the leap day comes last in a year. Day 19675 becomes 739143: era
    // 5, day 8658 of the era, year 23 of it, day 258 from March 1, which gives 2023-11-14.
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    // Months are counted from March as 0, so 10 and 11 are January and February, which belong to
    // the next calendar year.
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yoe + era * 400 + (m <= 2 ? 1 : 0));
}

// Local time is a fixed hour ahead of UTC. The fake clock's 1700000000 becomes 2023-11-14
// 23:13:20.
bool fakeCalendar(std::int64_t unixSeconds, platform::CalendarTime& out) {
    const std::int64_t local = unixSeconds + 3600;
    std::int64_t days = local / 86400;
    std::int64_t rest = local % 86400;
    // Division rounds toward zero, so times before 1970 need a day borrowed: -3601 gives local
    // second -1, which becomes day -1 and second 86399, or 1969-12-31 23:59:59.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    civilFromDays(days, out.year, out.month, out.day);
    out.hour = static_cast<int>(rest / 3600);
    out.minute = static_cast<int>(rest / 60 % 60);
    out.second = static_cast<int>(rest % 60);
    out.utcOffsetMinutes = 60;
    return true;
}

bool fakeAddresses(std::vector<platform::InterfaceAddress>& out) {
    out = {{"lo", "127.0.0.1"}, {"eth0", "192.0.2.10"}, {"lo", "::1"}, {"eth0", "fe80::5054:ff:fe12:3456"}};
    return true;
}

// Named after the test that makes it.
std::string folderPrefix() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = "zvlive-";
    if (info != nullptr)
        name += std::string(info->test_suite_name()) + "-" + info->name() + "-";
    // Parameterized tests have a slash in their names, which would make the prefix a path through
    // folders that do not exist.
    for (char& c : name)
        if (c == '/')
            c = '_';
    return name;
}

} // namespace

LiveMachine fakeMachine() {
    LiveMachine m;
    m.kernelIdentity = fakeKernel;
    m.hostName = fakeHost;
    m.fileSystemStats = fakeStats;
    m.pageSize = fakePageSize;
    m.clockTicksPerSecond = fakeTicks;
    m.wallClock = fakeClock;
    m.localCalendar = fakeCalendar;
    m.interfaceAddresses = fakeAddresses;
    return m;
}

// The root is read from the scratch folder, so scratch_ has to be declared before root_.
FixtureTree::FixtureTree() : scratch_(ScratchPath::Kind::Folder, folderPrefix()), root_(scratch_.path()) {
    if (!scratch_.made())
        ADD_FAILURE() << "cannot make a temporary folder";
}

// Makes the parent folders first, since opening a stream does not. Writing to the same path again
// replaces the content.
void FixtureTree::write(const std::string& relative, std::string_view content) const {
    const auto path = root_ / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

void FixtureTree::makeDirectory(const std::string& relative) const {
    std::filesystem::create_directories(root_ / relative);
}

void FixtureTree::symlink(const std::string& relative, const std::string& target) const {
    const auto path = root_ / relative;
    std::filesystem::create_directories(path.parent_path());
    std::filesystem::create_symlink(target, path);
}

// Only names the paths. A folder exists only if the test made it or wrote into it, so an untouched
// tree stands for a machine that lacks these sources.
LiveSources FixtureTree::sources() const {
    LiveSources s;
    s.proc = root_ / "proc";
    s.sys = root_ / "sys";
    s.etc = root_ / "etc";
    s.usr = root_ / "usr";
    s.dpkg = root_ / "var" / "lib" / "dpkg";
    s.machine = fakeMachine();
    return s;
}

std::vector<Instance> enumerate(Provider& provider) {
    std::vector<Instance> all;
    auto cursor = provider.open();
    Instance instance;
    // One Instance serves each call and is copied into the result, so values a cursor fails to
    // clear show up in the next copy.
    while (cursor->next(instance))
        all.push_back(instance);
    return all;
}

std::string u8(std::u16string_view text) {
    return toUtf8(text);
}

namespace {

// The prefix keeps types apart that print alike: a signed 5 is "i:5", an unsigned one "u:5". Reals
// print with the stream's default six significant digits.
std::string describeScalar(const CimValue::Scalar& s) {
    std::ostringstream out;
    if (const auto* i = std::get_if<std::int64_t>(&s))
        out << "i:" << *i;
    else if (const auto* u = std::get_if<std::uint64_t>(&s))
        out << "u:" << *u;
    else if (const auto* r = std::get_if<double>(&s))
        out << "r:" << *r;
    else if (const auto* b = std::get_if<bool>(&s))
        out << "b:" << (*b ? "true" : "false");
    else
        out << "t:" << toUtf8(std::get<std::u16string>(s));
    return out.str();
}

} // namespace

std::string describe(const CimValue& value) {
    if (value.isNull())
        return "null";
    if (const auto* s = value.scalar())
        return describeScalar(*s);
    const CimValue::Array* elements = value.elements();
    if (elements == nullptr)
        return "?";
    std::string text = "[";
    for (const auto& e : *elements) {
        // Longer than the opening bracket means an element is already there. Signed 1 and 2 give
        // "[i:1,i:2]", and no elements give "[]".
        if (text.size() > 1)
            text += ",";
        text += describeScalar(e);
    }
    return text + "]";
}

std::map<std::string, std::string> described(const Instance& instance) {
    std::map<std::string, std::string> out;
    std::map<std::string, int> seen;
    for (const auto& [name, value] : instance.values) {
        const std::string key = toUtf8(name);
        // Null values are left out of the map but still counted, so a name given first as null and
        // then with a value reads "duplicate".
        if (++seen[key] > 1)
            out[key] = "duplicate";
        else if (!value.isNull())
            out[key] = describe(value);
    }
    return out;
}

} // namespace zv::test
