// The real program with the shipped class list against Wine's own root\cimv2,
// as a Windows machine without the tool's provider offers it: the values of
// its document must be those that Wine's own tools and calls give.

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support/Files.h"
#include "support/WindowsRun.h"

namespace zv::test {
namespace {

using Instance = std::map<std::string, std::string>; // property name in lower case -> value text

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The scalar properties of each instance of `className` in the document.
std::vector<Instance> instancesOf(const std::string& document, const std::string& className) {
    std::vector<Instance> instances;
    const std::string head = "<INSTANCE CLASSNAME=\"" + className + "\">";
    static const std::regex property("<PROPERTY NAME=\"([^\"]+)\" TYPE=\"[^\"]+\">\r\n *<VALUE>([^<]*)</VALUE>");
    for (std::size_t at = document.find(head); at != std::string::npos; at = document.find(head, at + 1)) {
        const std::size_t end = document.find("</INSTANCE>", at);
        const std::string body = document.substr(at, end - at);
        Instance instance;
        for (std::sregex_iterator m(body.begin(), body.end(), property), none; m != none; ++m)
            instance[lower((*m)[1].str())] = (*m)[2].str();
        instances.push_back(std::move(instance));
    }
    return instances;
}

std::string trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \r\n");
    const std::size_t last = text.find_last_not_of(" \r\n");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

// A process that exists, with its pid and name, for as long as the test
// needs it: started suspended, ended by the destructor.
class HeldProcess {
public:
    HeldProcess() {
        wchar_t line[] = L"C:\\windows\\system32\\cmd.exe /c exit 0";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        started_ = ::CreateProcessW(nullptr, line, nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr,
                                    &startup, &info_) != FALSE;
    }
    ~HeldProcess() {
        if (!started_)
            return;
        ::TerminateProcess(info_.hProcess, 0);
        ::WaitForSingleObject(info_.hProcess, 10000);
        ::CloseHandle(info_.hThread);
        ::CloseHandle(info_.hProcess);
    }
    HeldProcess(const HeldProcess&) = delete;
    HeldProcess& operator=(const HeldProcess&) = delete;

    bool started() const { return started_; }
    std::string pid() const { return std::to_string(info_.dwProcessId); }

private:
    PROCESS_INFORMATION info_{};
    bool started_ = false;
};

bool hasProcess(const std::vector<Instance>& processes, const std::string& pid, const std::string& name) {
    for (const Instance& p : processes) {
        if (p.count("processid") != 0 && p.at("processid") == pid && p.count("name") != 0 &&
            lower(p.at("name")) == lower(name))
            return true;
    }
    return false;
}

TEST(WineServiceProgram, ShippedCimv2ListDescribesTheMachineAsWinesToolsDo) {
    WindowsRun run;
    // Kept in the build folder, where the DTD check on the Linux side reads it.
    const std::string document = std::string(ZV_WINE_OUTPUT) + "/cimv2-program.xml";
    std::filesystem::remove(document);
    const std::string list = windowsPath(std::string(ZV_SOURCE_DIR) + "/data/ZvTarnwick-cimv2.cfg");
    ProcessResult result;
    std::vector<std::string> held;
    {
        const HeldProcess first;
        const HeldProcess second;
        ASSERT_TRUE(first.started() && second.started()) << ::GetLastError();
        held = {first.pid(), second.pid()};
        result = run.run({"/Namespace:root\\cimv2", "/Config:" + list, "/LogMode:both", "/Output:" +
                          windowsPath(document)});
    }
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.err.find("Namespace=root\\cimv2, ServerName=localhost\n"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("XML data was generated. WMI Queries=9,"), std::string::npos) << result.err;
    EXPECT_TRUE(result.err.ends_with("Saved to 'Zv Tarnwick' event log.Saved to file, file=" + windowsPath(document) +
                                     "."))
        << result.err;
    const std::string text = readBytes(document);
    ASSERT_TRUE(text.ends_with("</CIM>\r\n"));

    // The version that "ver" prints.
    std::vector<Instance> systems = instancesOf(text, "Win32_OperatingSystem");
    ASSERT_EQ(systems.size(), 1u);
    const ProcessResult ver = runProcess({"cmd", "/c", "ver"});
    ASSERT_EQ(ver.exitCode, 0);
    ASSERT_FALSE(systems[0]["version"].empty());
    EXPECT_NE(ver.out.find(" " + systems[0]["version"]), std::string::npos)
        << ver.out << " against " << systems[0]["version"];

    // The computer's name, as the command interpreter has it.
    const std::string name = trimmed(runProcess({"cmd", "/c", "echo %COMPUTERNAME%"}).out);
    ASSERT_FALSE(name.empty());
    std::vector<Instance> computers = instancesOf(text, "Win32_ComputerSystem");
    ASSERT_EQ(computers.size(), 1u);
    EXPECT_EQ(lower(computers[0]["name"]), lower(name));
    EXPECT_EQ(lower(systems[0]["csname"]), lower(name));

    // The processes this test held, and the program itself.
    const std::vector<Instance> processes = instancesOf(text, "Win32_Process");
    for (const std::string& pid : held)
        EXPECT_TRUE(hasProcess(processes, pid, "cmd.exe")) << "process " << pid;
    EXPECT_TRUE(hasProcess(processes, std::to_string(result.pid), "ZvTarnwick.exe")) << result.pid;

    // The drive letters the system lists.
    wchar_t drives[256] = {};
    const DWORD length = ::GetLogicalDriveStringsW(255, drives);
    ASSERT_GT(length, 0u);
    std::set<std::string> expected;
    for (const wchar_t* d = drives; *d != 0; d += std::wcslen(d) + 1)
        expected.insert(std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(d[0])))) + ":");
    std::set<std::string> disks;
    for (const Instance& disk : instancesOf(text, "Win32_LogicalDisk"))
        disks.insert(disk.count("deviceid") != 0 ? disk.at("deviceid") : "(none)");
    EXPECT_EQ(disks, expected);

    for (const char* cls : {"Win32_BIOS", "Win32_Processor", "Win32_NetworkAdapterConfiguration", "Win32_Service"})
        EXPECT_FALSE(instancesOf(text, cls).empty()) << cls;
}

} // namespace
} // namespace zv::test
