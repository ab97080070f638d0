// A document made from live data whose values an attacker chose: process
// names and command lines with carriage returns, markup, "]]>" and bytes that
// are not text, an os-release with quotation marks and backslashes. It must
// be valid against the DTD, and a real XML parser must read back every text
// value and every key binding exactly as the provider gave it.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "capture/Tarnwick.h"
#include "settings/DumpConfig.h"
#include "support/CimDtd.h"
#include "support/CimXmlRead.h"
#include "support/Files.h"
#include "support/RunProcess.h"
#include "support/ScopedService.h"
#include "support/ScopedTestLog.h"
#include "support/StderrCapture.h"
#include "support/XmlText.h"
#include "text/Utf.h"
#include "wbem/Repository.h"
#include "wbem/live/LiveClasses.h"
#include "wbem/live/LiveFixture.h"
#include "wbem/live/LiveClassTable.h"

namespace zv {
namespace {

using test::FixtureTree;

// Fields 3 to 25 of a stat line after the command.
const std::string kStatTail = " S 0 1 1 0 -1 4194560 100 200 3 4 250 130 5 6 20 0 1 0 12 170000000 3000 "
                              "18446744073709551615 1 1 0 0 0\n";

bool hostileHost(std::string& out) {
    out = "fix\"host\\x";
    return true;
}

std::string asXmlReadsIt(std::u16string_view text) {
    return toUtf8(test::asXmlReadsIt(text));
}

const wbem::CimValue* valueOf(const wbem::Instance& instance, std::u16string_view name) {
    for (const auto& [n, v] : instance.values)
        if (n == name)
            return &v;
    return nullptr;
}

std::string textOf(const wbem::Instance& instance, std::u16string_view name) {
    const wbem::CimValue* v = valueOf(instance, name);
    const wbem::CimValue::Scalar* s = v != nullptr ? v->scalar() : nullptr;
    const auto* text = s != nullptr ? std::get_if<std::u16string>(s) : nullptr;
    return text != nullptr ? asXmlReadsIt(*text) : std::string("(not a text)");
}

class HostileLiveData : public ::testing::Test {
protected:
    HostileLiveData() {
        tree.write("etc/os-release",
                   "NAME=Hostile\nPRETTY_NAME=\"Hostile \\\"quoted\\\" C:\\\\dir\\\\ <&> ]]> a'b\"\n");
        tree.write("proc/stat", "cpu 1 2 3\nbtime 1700000000\n");
        tree.write("proc/uptime", "1.0 2.0\n");
        tree.write("proc/1/stat", "1 (a\rb]]><&\xff\xfe" ")" + kStatTail);
        tree.write("proc/1/cmdline", std::string("/bin/x\0--opt=a\r\nb\0<&>]]>\0\xc3\x28\0\x01\0", 28));
        tree.write("proc/2/stat", "2 (\"q\" \\ 'x' \r\n)" + kStatTail);
        tree.write("proc/2/cmdline", std::string("say \"hi\"\\\0", 10));
    }

    FixtureTree tree;
};

TEST_F(HostileLiveData, DocumentIsValidAndReadsBackTheProvidersValues) {
    wbem::live::LiveSources sources = tree.sources();
    sources.machine.hostName = hostileHost;
    const std::vector<std::u16string> classes = {u"ZVX_ComputerSystem", u"ZVX_OperatingSystem", u"ZVX_Process",
                                                 u"ZVX_RunningOS"};

    test::ScopedTestLog log;
    wbem::Repository repository;
    ASSERT_TRUE(wbem::registerLiveClasses(repository, sources));
    DumpConfig settings;
    settings.TempFileName = log.folder().wide("hostile.xml");
    settings.OutputFileName = u"ZvTarnwick-20260102-030405.xml";
    settings.ClassList = classes;
    {
        test::ScopedService scope(repository);
        test::StderrCapture console;
        Tarnwick capture(scope.calls());
        ASSERT_EQ(capture.capture(settings), 1) << toUtf8(settings.ErrorText);
    }
    const std::string path = toUtf8(settings.TempFileName);

    const std::string dtd = test::cimDtdPath();
    if (!dtd.empty()) {
        const test::ProcessResult lint =
            test::runProcess({"/usr/bin/xmllint", "--noout", "--nonet", "--dtdvalid", dtd, path});
        EXPECT_EQ(lint.exitCode, 0) << lint.err;
    } else {
        ADD_FAILURE() << "CIM_DTD_V22.dtd not found beside the checkout";
    }

    bool ok = false;
    const std::vector<test::ReadInstance> read = test::readCimInstances(test::readBytes(path), ok);
    ASSERT_TRUE(ok);

    // The providers' own instances, by class and then by handle.
    std::map<std::string, std::vector<wbem::Instance>> given;
    for (auto& named : wbem::live::makeLiveProviders(sources)) {
        for (const std::u16string& c : classes)
            if (named.className == c)
                given[toUtf8(c)] = test::enumerate(*named.provider);
    }
    ASSERT_EQ(given["ZVX_Process"].size(), 2u);

    std::size_t texts = 0;
    std::size_t bindings = 0;
    for (const test::ReadInstance& instance : read) {
        SCOPED_TRACE(instance.className);
        const std::vector<wbem::Instance>& candidates = given[instance.className];
        const wbem::Instance* source = nullptr;
        for (const wbem::Instance& c : candidates) {
            const auto handle = instance.values.find("Handle");
            if (handle == instance.values.end() || textOf(c, u"Handle") == handle->second.at(0))
                source = &c;
        }
        ASSERT_NE(source, nullptr);
        for (const auto& [name, value] : source->values) {
            SCOPED_TRACE(toUtf8(name));
            const std::string property = toUtf8(name);
            if (value.isNull())
                continue;
            if (const auto refs = instance.references.find(property); refs != instance.references.end()) {
                // Each key of the path is the referenced instance's own value.
                ASSERT_FALSE(refs->second.empty());
                const std::string target = property == "Antecedent" ? "ZVX_OperatingSystem" : "ZVX_ComputerSystem";
                for (const auto& [key, keyValue] : refs->second) {
                    EXPECT_EQ(keyValue, textOf(given[target].at(0), fromUtf8(key))) << key;
                    ++bindings;
                }
                continue;
            }
            const wbem::CimValue::Scalar* scalar = value.scalar();
            const auto* text = scalar != nullptr ? std::get_if<std::u16string>(scalar) : nullptr;
            if (text == nullptr)
                continue;
            const auto found = instance.values.find(property);
            ASSERT_NE(found, instance.values.end());
            EXPECT_EQ(found->second, std::vector<std::string>{asXmlReadsIt(*text)});
            ++texts;
        }
    }
    // The hostile values themselves were among those compared.
    EXPECT_GE(texts, 20u);
    EXPECT_EQ(bindings, 6u);
    bool sawReturn = false;
    for (const test::ReadInstance& instance : read) {
        const auto name = instance.values.find("Name");
        if (instance.className == "ZVX_Process" && name != instance.values.end())
            sawReturn |= name->second.at(0) == "a\rb]]><&\xEF\xBF\xBD\xEF\xBF\xBD";
    }
    EXPECT_TRUE(sawReturn) << "the carriage return of a process name is read back as it was";
}

} // namespace
} // namespace zv
