// diff of two hosts, alpha and beta, from every source the reader has: an
// export stream, a journal file, a collector's folder, the local journal,
// their documents and the SQLite history loaded from them. From each, a
// pair of two hosts is refused with one message unless asked; asked, each
// source writes the same report, byte for byte but for where each snapshot
// came from, its changes in one order: class, path, property, without
// regard to case.

#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "reader/Collector.h"
#include "reader/ReaderRun.h"
#include "reader/SnapshotDocuments.h"
#include "reader/SyntheticDelivery.h"
#include "support/CaseName.h"
#include "support/Files.h"
#include "support/ProgramRun.h"
#include "support/TempFolder.h"

namespace zv {
namespace {

using test::cimInstance;
using test::cimProperty;

// Both IDs have 32 characters and part at the ninth, so eight would show the two hosts alike; the
// refusal and the header name them whole.
const std::string kAlphaMachine(32, 'a');
const std::string kBetaMachine = "aaaaaaaa" + std::string(24, 'b'); // the first digits of alpha's
const char* const kRuns[2][2] = {{"a100000000000000000000000000000a", "a200000000000000000000000000000a"},
                                 {"b100000000000000000000000000000b", "b200000000000000000000000000000b"}};
constexpr std::uint64_t kFirstRun = 1798079400000000; // microseconds

// The two arrays go together by position: the entry machine-id in the second says what the first
// one's entry is. The host's name is the key in the path, so across hosts this instance is
// reported as one removed and one added, not as changed.
std::string computerSystem(const std::string& host, const std::string& machine) {
    return cimInstance("ZVX_ComputerSystem", "\\\\" + host + "\\root\\ZVX:ZVX_ComputerSystem.Name=&quot;" + host + "&quot;",
                       cimProperty("Name", "string", host) +
                           "  <PROPERTY.ARRAY NAME=\"OtherIdentifyingInfo\" TYPE=\"string\">\r\n   <VALUE.ARRAY>"
                           "<VALUE>" + machine + "</VALUE></VALUE.ARRAY>\r\n  </PROPERTY.ARRAY>\r\n"
                           "  <PROPERTY.ARRAY NAME=\"IdentifyingDescriptions\" TYPE=\"string\">\r\n   <VALUE.ARRAY>"
                           "<VALUE>machine-id</VALUE></VALUE.ARRAY>\r\n  </PROPERTY.ARRAY>\r\n");
}

// The path names the host H whichever host it is for, so class and Id alone tell instances apart:
// the same Id on alpha and beta is one instance with changes, a different Id is two instances.
std::string keyed(const std::string& className, const std::string& id, const std::string& properties) {
    return cimInstance(className, "\\\\H\\root\\ZVX:" + className + ".Id=&quot;" + id + "&quot;",
                       cimProperty("Id", "string", id) + properties);
}

// Names whose order without case is not their order in bytes: ZVX_Zeta
// after zvx_Beta, Id "B" after "a", property "beta" after "Alpha".
std::string document(int host, int run) {
    const bool a = host == 0;
    // Between a host's two runs only the property beta of Id a and the Version of zvx_Beta change,
    // so that diff has changed values and nothing else, exit code 4. Between the hosts the Id of
    // zvx_Beta differs as well, which makes a removal and an addition.
    std::string instances = computerSystem(a ? "alpha" : "beta", a ? kAlphaMachine : kBetaMachine);
    instances += keyed("ZVX_Zeta", "B", cimProperty("Alpha", "uint32", a ? "2" : "4"));
    instances += keyed("ZVX_Zeta", "a",
                       cimProperty("beta", "string", run == 0 ? "x" : a ? "y" : "z") +
                           cimProperty("Alpha", "uint32", a ? "1" : "3"));
    instances += keyed("zvx_Beta", a ? "1" : "2", cimProperty("Version", "string", run == 0 ? "1.0" : "2.0"));
    // Instances without a path can be matched by content alone: v is on both hosts and drops out,
    // while x on alpha is reported removed and w on beta added.
    instances += cimInstance("Test_Keyless", "", cimProperty("A", "string", a ? "x" : "w"));
    instances += cimInstance("Test_Keyless", "", cimProperty("A", "string", "v"));
    return test::cimDocument(instances);
}

std::vector<test::JournalFields> entriesOf(int host) {
    std::vector<test::JournalFields> entries;
    test::SyntheticRun run;
    run.hostname = host == 0 ? "alpha" : "beta";
    run.machineId = host == 0 ? kAlphaMachine : kBetaMachine;
    for (int n = 0; n < 2; ++n) {
        run.runId = kRuns[host][n];
        // Run n of a host lies host * 30 + n * 60 seconds after the first: alpha at 0 and 60, beta
        // at 30 and 90. The hosts' runs interleave, and a time between 30 and 60 cuts off the
        // second run of both.
        run.realtime = kFirstRun + static_cast<std::uint64_t>(host * 30 + n * 60) * 1000000;
        run.document = document(host, n);
        for (test::JournalFields& e : test::deliveryEntries(run))
            entries.push_back(std::move(e));
    }
    return entries;
}

std::string streamOf(int host) {
    return test::exportStream(entriesOf(host));
}

const char* const kRefused =
    "ZvTarnwickRead: the two snapshots are of two hosts, alpha (machine ID aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa) and "
    "beta (machine ID aaaaaaaabbbbbbbbbbbbbbbbbbbbbbbb); diff compares them with --across-hosts\n";

struct Case {
    const char* name;
    std::vector<std::string> arguments; // for a source of deliveries or the database
    std::vector<std::string> documents; // the same pair as documents; none: no such pair
    int code;
};

// Exit codes add up: 4 stands for changed values, 1 and 2 for instances added and removed, and 16
// is the refusal. The window ends at 1798079431, 31 seconds after the first run: beta's run at 30
// is in, alpha's at 60 is out, so the newest of each host is run 0. There beta is named first and
// is the old side, although its run is the later one.
const std::vector<Case> kCases = {
    {"RunsOfTwoHosts", {"--run-id", kRuns[0][1], "--run-id", kRuns[1][1]}, {"alpha-1.xml", "beta-1.xml"}, 16},
    {"RunsOfTwoHostsAcross",
     {"--run-id", kRuns[0][1], "--run-id", kRuns[1][1], "--across-hosts"},
     {"--across-hosts", "--document", "alpha-1.xml", "--document", "beta-1.xml"},
     1 + 2 + 4},
    {"NewestOfTwoHosts", {"--host", "alpha", "--host", "beta"}, {}, 1 + 2 + 4},
    {"NewestOfTwoHostsInAWindow",
     {"--host", "beta", "--host", "alpha", "--until", "@" + std::to_string(kFirstRun / 1000000 + 31)},
     {"--across-hosts", "beta-0.xml", "alpha-0.xml"},
     1 + 2 + 4},
    {"LastTwoOfOneHost", {"--host", "alpha"}, {"alpha-0.xml", "alpha-1.xml"}, 4},
};

// What diff wrote from one source, as text and as JSON.
struct Written {
    test::ProcessResult text;
    test::ProcessResult json;
};

// The sources are built once per suite and shared by its tests. DiffAcrossHostsCases is a suite of
// its own and inherits SetUpTestSuite, so a run of both builds them twice; the tear-down clears
// the pointer in between.
class DiffAcrossHosts : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        shared_ = new Shared;
        Shared& s = *shared_;
        const test::TempFolder& f = s.folder;
        for (int host = 0; host < 2; ++host)
            for (int run = 0; run < 2; ++run)
                test::writeBytes(f.file(std::string(host == 0 ? "alpha-" : "beta-") + std::to_string(run) + ".xml"),
                                 document(host, run));
        // The stream holds alpha's deliveries first, then beta's, so it is not in order of time:
        // beta's run at 30 seconds follows alpha's at 60.
        std::vector<test::JournalFields> both = entriesOf(0);
        for (test::JournalFields& e : entriesOf(1))
            both.push_back(std::move(e));
        s.stream = test::exportStream(both);
        // Each step from here on adds its error text to problem, and an empty text means that all
        // went well; SetUp stops every test of the suite with what went wrong.
        s.problem += test::writeJournalFile(f.file("fleet.journal"), s.stream);
        std::filesystem::create_directories(f.file("collector"));
        s.problem += test::collectStreams(f.file("collector"), {streamOf(0), streamOf(1)});
        const test::ProcessResult load = test::runReader({"-", "load", "--sqlite", f.file("fleet.db")}, &s.stream);
        if (load.exitCode != 0)
            s.problem += "load: " + load.err;
        // Needs the journal file written above, and root for a machine of its own; for other users
        // localJournal stays false and that source is not compared.
        if (::geteuid() == 0)
            s.problem += fromTheLocalJournal();
    }
    static void TearDownTestSuite() {
        delete shared_;
        shared_ = nullptr;
    }
    void SetUp() override { ASSERT_EQ(shared_->problem, ""); }

    // On a machine of its own whose journal holds the fleet's file: every
    // case's diff, text and JSON, into the folder.
    static std::string fromTheLocalJournal() {
        const test::TempFolder& f = shared_->folder;
        // Without set -e a diff that exits with 16 does not end the script; its code goes to the
        // .rc file instead. The reader gets no source option, which makes it read the machine's
        // own journal, kept in the folder named by that machine's ID.
        std::string script = "set -u\nmid=$(cat /etc/machine-id)\nmkdir -p /run/log/journal/$mid\ncp " +
                             test::shellQuoted(f.file("fleet.journal")) + " /run/log/journal/$mid/fleet.journal\n";
        for (const Case& c : kCases)
            for (const bool json : {false, true}) {
                const std::string out = test::shellQuoted(f.file(std::string("local-") + c.name + (json ? ".json" : ".text")));
                script += test::shellQuoted(test::readerPath()) + " diff";
                for (const std::string& a : c.arguments)
                    script += " " + test::shellQuoted(a);
                script += std::string(json ? " --json" : "") + " >" + out + ".out 2>" + out + ".err; echo $? >" + out +
                          ".rc\n";
            }
        const test::ProcessResult r = test::runProcess(
            {"/bin/bash", test::machineScript(), "journalhost", std::string(32, 'e'), "/bin/bash", "-c", script});
        shared_->localJournal = true;
        return r.exitCode == 0 ? "" : "local journal: " + r.err;
    }

    static test::ProcessResult local(const Case& c, bool json) {
        const std::string out = shared_->folder.file(std::string("local-") + c.name + (json ? ".json" : ".text"));
        test::ProcessResult r;
        r.out = test::readBytes(out + ".out");
        r.err = test::readBytes(out + ".err");
        r.exitCode = std::stoi(test::readBytes(out + ".rc"));
        return r;
    }

    struct Shared {
        test::TempFolder folder;
        std::string stream;
        std::string problem;
        bool localJournal = false;
    };
    static Shared* shared_;
};

DiffAcrossHosts::Shared* DiffAcrossHosts::shared_ = nullptr;

class DiffAcrossHostsCases : public DiffAcrossHosts, public ::testing::WithParamInterface<Case> {};

// A report without where each snapshot came from: a database keeps a
// time to the microsecond and its own source; a document has no run ID
// and its own time.
std::string withoutSources(const std::string& report) {
    // Cuts from old_run_id to the end of the JSON line, the closing brace included. In the text
    // report the two words after old: or new: stay, host and ID, so "old: web (01234567)
    // 2027-01-04T04:19:20Z" becomes "old: web (01234567)".
    const std::regex json(",\"old_run_id\".*$");
    const std::regex text("^(old|new): (\\S+ \\S+) .*$");
    std::string all;
    std::size_t at = 0;
    while (at < report.size()) {
        // Taken line by line, so that ^ and $ mean the ends of one line. Without a last newline
        // find gives npos and min makes that the report's size; a newline is added to each line
        // either way.
        const std::size_t end = std::min(report.find('\n', at), report.size());
        all += std::regex_replace(std::regex_replace(report.substr(at, end - at), json, ""), text, "$1: $2") + "\n";
        at = end + 1;
    }
    return all;
}

TEST_P(DiffAcrossHostsCases, RefusedUnlessAskedAndTheSameFromEverySource) {
    const Case& c = GetParam();
    const test::TempFolder& f = shared_->folder;
    for (const bool json : {false, true}) {
        SCOPED_TRACE(json ? "json" : "text");
        const auto diff = [&](std::vector<std::string> source, const std::vector<std::string>& arguments,
                              const std::string* input = nullptr) {
            source.push_back("diff");
            source.insert(source.end(), arguments.begin(), arguments.end());
            if (json)
                source.push_back("--json");
            return test::runReader(source, input);
        };
        // The export stream on standard input is the yardstick: its exit code and messages are
        // checked against the table, and the other sources against it.
        const test::ProcessResult stream = diff({"-"}, c.arguments, &shared_->stream);
        EXPECT_EQ(stream.exitCode, c.code) << stream.err;
        EXPECT_EQ(stream.err, c.code == 16 ? kRefused : "");
        EXPECT_EQ(stream.out.empty(), c.code == 16) << stream.out;

        // These sources carry the deliveries themselves, so run IDs and times match too and the
        // reports are compared byte for byte.
        std::map<std::string, test::ProcessResult> same = {
            {"journal file", diff({"--file", f.file("fleet.journal")}, c.arguments)},
            {"collector", diff({"--directory", f.file("collector")}, c.arguments)},
        };
        if (shared_->localJournal)
            same.emplace("local journal", local(c, json));
        for (const auto& [name, r] : same) {
            SCOPED_TRACE(name);
            EXPECT_EQ(r.exitCode, stream.exitCode) << r.err;
            EXPECT_EQ(r.err, stream.err);
            EXPECT_EQ(r.out, stream.out);
        }
        std::map<std::string, test::ProcessResult> alike = {
            {"database", diff({}, [&] {
                 std::vector<std::string> a{"--sqlite", f.file("fleet.db")};
                 a.insert(a.end(), c.arguments.begin(), c.arguments.end());
                 return a;
             }())},
        };
        if (!c.documents.empty()) {
            std::vector<std::string> documents;
            for (const std::string& a : c.documents)
                documents.push_back(a.ends_with(".xml") ? f.file(a) : a);
            alike.emplace("documents", diff({}, documents));
        }
        for (const auto& [name, r] : alike) {
            SCOPED_TRACE(name);
            EXPECT_EQ(r.exitCode, stream.exitCode) << r.err;
            EXPECT_EQ(r.err, stream.err);
            EXPECT_EQ(withoutSources(r.out), withoutSources(stream.out)) << r.out;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, DiffAcrossHostsCases, ::testing::ValuesIn(kCases), test::CaseName());

// Across hosts the header names both machines whole, and every change
// comes in the one order.
TEST_F(DiffAcrossHosts, HeaderNamesBothMachinesAndChangesComeInOneOrder) {
    const test::ProcessResult text = test::runReader(
        {"-", "diff", "--all", "--host", "alpha", "--host", "beta"}, &shared_->stream);
    EXPECT_NE(text.out.find("\nacross hosts: alpha (machine ID aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa) \xE2\x86\x92 "
                            "beta (machine ID aaaaaaaabbbbbbbbbbbbbbbbbbbbbbbb)\n"),
              std::string::npos)
        << text.out;
    const test::ProcessResult json =
        test::runReader({"-", "diff", "--all", "--json", "--host", "alpha", "--host", "beta"}, &shared_->stream);
    // A string field of a JSON line, as written.
    const auto field = [](const std::string& line, const std::string& name) {
        // The pattern steps over a backslash with the character after it, so an escaped quote in a
        // path does not end the field, and the text comes back still escaped. A line without the
        // field gives a dash, as added and removed lines do for property. An empty path, as of
        // Test_Keyless, is found and gives nothing, hence two blanks in a row below.
        std::smatch m;
        return std::regex_search(line, m, std::regex("\"" + name + "\":\"((?:[^\"\\\\]|\\\\.)*)\""))
                   ? m[1].str()
                   : std::string("-");
    };
    std::vector<std::string> order;
    for (std::size_t at = 0, end; at < json.out.size(); at = end + 1) {
        end = json.out.find('\n', at);
        const std::string line = json.out.substr(at, end - at);
        EXPECT_EQ(field(line, "old_host"), "alpha");
        EXPECT_EQ(field(line, "old_machine_id"), kAlphaMachine);
        EXPECT_EQ(field(line, "machine_id"), kBetaMachine);
        order.push_back(field(line, "kind") + " " + field(line, "class") + " " + field(line, "path") + " " +
                        field(line, "property"));
    }
    // As JSON writes them: Test_Keyless < zvx_Beta < ZVX_ComputerSystem <
    // ZVX_Zeta; "a" < "B"; Alpha < beta; what went before what came.
    const std::vector<std::string> expected = {
        R"(removed Test_Keyless  -)",
        R"(added Test_Keyless  -)",
        R"(removed zvx_Beta root\\ZVX:zvx_Beta.Id=\"1\" -)",
        R"(added zvx_Beta root\\ZVX:zvx_Beta.Id=\"2\" -)",
        R"(removed ZVX_ComputerSystem root\\ZVX:ZVX_ComputerSystem.Name=\"alpha\" -)",
        R"(added ZVX_ComputerSystem root\\ZVX:ZVX_ComputerSystem.Name=\"beta\" -)",
        R"(changed ZVX_Zeta root\\ZVX:ZVX_Zeta.Id=\"a\" Alpha)",
        R"(changed ZVX_Zeta root\\ZVX:ZVX_Zeta.Id=\"a\" beta)",
        R"(changed ZVX_Zeta root\\ZVX:ZVX_Zeta.Id=\"B\" Alpha)",
    };
    // The whole list is compared, so an extra, missing or misplaced change fails. The values
    // behind it are Alpha 1 to 3 and beta y to z for Id a, and Alpha 2 to 4 for Id B.
    EXPECT_EQ(order, expected) << json.out;
}

} // namespace
} // namespace zv
