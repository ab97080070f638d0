// The reader against real deliveries: runs of the program on machines of
// their own (own host name, machine ID and journal), read back from the
// local journal, and from a collector's folder that holds two machines.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "reader/Collector.h"
#include "reader/source/DeliveryRecord.h"
#include "reader/common/Shown.h"
#include "reader/source/DeliveryText.h"
#include "reader/ReaderRun.h"
#include "reader/SyntheticDelivery.h"
#include "support/Files.h"
#include "support/ProgramRun.h"
#include "support/TempFolder.h"

namespace zv {
namespace {

// Runs the real program inside separate machines, then checks what the reader lists and extracts
// from their journals. onMachine writes a class list, makes two deliveries and runs a test's own
// shell steps in the same machine, since the journal is read there; results come back as files in
// the test's folder. The tests compare these with the XML targets and console output of the two
// runs, or pass exported journal streams through a collector's folder. Steps of the shell scripts
// exit with codes of their own, from 79 to 93, so a failed setup shows which step broke.
const std::string kMachineScript = test::machineScript();

// Two runs of /LogMode:both on a machine of its own; then `then` in the
// same machine, with the journal synced.
test::ProcessResult onMachine(const test::TempFolder& folder, const std::string& host, const std::string& machineId,
                              const std::string& then) {
    // The third class does not exist, so each run has one failed query beside two good ones, and
    // the tests can check how failures are reported.
    test::writeBytes(folder.file("list.cfg"), "ZVX_OperatingSystem\nZVX_ComputerSystem\nZVX_NoSuchClass\n");
    std::filesystem::create_directories(folder.file("tmp"));
    const std::string program = test::shellQuoted(test::programPath());
    // Temporary files of the two runs go into the test's folder and disappear with it.
    std::string script = "export TMPDIR=" + test::shellQuoted(folder.file("tmp")) + "\n";
    for (const char* name : {"first", "second"})
        script += program + " /LogMode:both /Config:" + test::shellQuoted(folder.file("list.cfg")) +
                  " /Output:" + test::shellQuoted(folder.file(std::string(name) + ".xml")) + " 2>" +
                  test::shellQuoted(folder.file(std::string(name) + ".err")) + " || exit 90\n";
    // Entries may still be on their way to the journal files when the program ends. The sync makes
    // them readable before the steps in `then` look for them.
    script += "journalctl --sync\n" + then;
    // The script is run by bash rather than a plain shell because some tests put here-strings and
    // $'...' quoting into `then`.
    return test::runProcess({"/bin/bash", kMachineScript, host, machineId, "/bin/bash", "-c", script});
}

// A figure the run printed on the console, after `label`.
std::string printed(const std::string& console, const std::string& label) {
    const std::size_t at = console.find(label);
    // A text that no figure can equal, so a missing label fails the comparison and explains itself
    // in the failure message.
    if (at == std::string::npos)
        return "not printed";
    std::size_t end = at + label.size();
    // Collects the digits directly after the label and stops at the first other character: with
    // label "WMI Properties=", the text "WMI Properties=57 in" gives "57". A label with no digit
    // after it gives an empty string.
    while (end < console.size() && console[end] >= '0' && console[end] <= '9')
        ++end;
    return console.substr(at + label.size(), end - at - label.size());
}

class ReaderEndToEnd : public ::testing::Test {
protected:
    // A skip in SetUp keeps the test body from running, so no body needs to check for root itself.
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "machines of their own need root (namespaces)";
    }
};

TEST_F(ReaderEndToEnd, LocalJournalGivesBackTheDocumentsAndTheirFigures) {
    test::TempFolder folder;
    std::filesystem::create_directories(folder.file("out"));
    const std::string reader = test::shellQuoted(test::readerPath());
    // Errors of extract go to a file, as its exit code alone would not tell why it failed; the
    // assertion below prints that file.
    const test::ProcessResult r = onMachine(
        folder, "alpha", "11111111111111111111111111111111",
        reader + " list --json >" + test::shellQuoted(folder.file("list.json")) + " || exit 91\n" + reader + " list >" +
            test::shellQuoted(folder.file("list.txt")) + " || exit 92\n" + reader + " extract --output " +
            test::shellQuoted(folder.file("out")) + " 2>" + test::shellQuoted(folder.file("extract.err")) + " || exit 93\n");
    ASSERT_EQ(r.exitCode, 0) << r.err << test::readBytes(folder.file("extract.err"));

    // One JSON object per line, one line per delivery.
    const auto lines = test::parseJsonLines(test::readBytes(folder.file("list.json")));
    ASSERT_EQ(lines.size(), 2u);
    const std::string first = test::readBytes(folder.file("first.xml"));
    const std::string second = test::readBytes(folder.file("second.xml"));
    for (std::size_t i = 0; i < 2; ++i) {
        const test::JsonLine& l = lines[i];
        // The console output of the run is an independent source for the figures: the program
        // counted them while sending, the reader works them out from the journal.
        const std::string console = test::readBytes(folder.file(i == 0 ? "first.err" : "second.err"));
        EXPECT_EQ(l.at("compressed_size"), printed(console, " bytes to "));
        EXPECT_EQ(l.at("properties"), printed(console, "WMI Properties="));
        EXPECT_EQ(l.at("host"), "alpha");
        EXPECT_EQ(l.at("machine_id"), "11111111111111111111111111111111");
        EXPECT_EQ(l.at("verdict"), "complete");
        EXPECT_EQ(l.at("uncompressed_size"), std::to_string((i == 0 ? first : second).size())) << "oldest first";
        EXPECT_EQ(l.at("queries"), "2") << "a failed query is not counted";
        EXPECT_EQ(l.at("instances"), "2");
        // The value is compared as JSON text, brackets and quotes included, not as a parsed array.
        EXPECT_EQ(l.at("failed_classes"), "[\"ZVX_NoSuchClass\"]");
        EXPECT_EQ(l.at("records_found"), l.at("records_expected"));
        EXPECT_TRUE(reader::isRunId(l.at("run_id"))) << l.at("run_id");
    }
    EXPECT_NE(lines[0].at("run_id"), lines[1].at("run_id")) << "each run has its own";
    const std::string text = test::readBytes(folder.file("list.txt"));
    // The plain list is checked against the JSON one, since the times are not known beforehand.
    // The machine ID is shortened to its first 8 characters here.
    EXPECT_NE(text.find("alpha 11111111 " + reader::utcTime(std::stoull(lines[0].at("first_entry_usec"))) + " " +
                        lines[0].at("date") + " " + lines[0].at("time")), std::string::npos) << text;
    EXPECT_NE(text.find(" failed ZVX_NoSuchClass complete\n"), std::string::npos) << text;

    const auto names = test::filesIn(folder.file("out"));
    ASSERT_EQ(names.size(), 2u);
    std::vector<std::string> documents{test::readBytes(folder.file("out/" + names[0])),
                                       test::readBytes(folder.file("out/" + names[1]))};
    // The extracted files come in name order, which need not be the order of the runs when both
    // fall within one second. Sorting both sides by content removes that dependence.
    std::sort(documents.begin(), documents.end());
    std::vector<std::string> targets{first, second};
    std::sort(targets.begin(), targets.end());
    // Compared inside EXPECT_TRUE so that a mismatch does not print both documents in full.
    EXPECT_TRUE(documents == targets) << "the documents are the runs' targets, byte for byte";
    for (const test::JsonLine& l : lines) {
        // Drops the separators at positions 4 and 7 of the date, and at 2 and 5 of the time:
        // 2026-01-02 becomes 20260102 and 03:04:05 becomes 030405.
        const std::string date = l.at("date").substr(0, 4) + l.at("date").substr(5, 2) + l.at("date").substr(8, 2);
        const std::string time = l.at("time").substr(0, 2) + l.at("time").substr(3, 2) + l.at("time").substr(6, 2);
        // The first 8 characters of the run ID keep the names apart when two runs of a host share
        // the same second.
        const std::string name = "alpha-" + date + "-" + time + "-" + l.at("run_id").substr(0, 8) + ".xml";
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
    }
}

TEST_F(ReaderEndToEnd, CollectorFolderHoldsTwoMachines) {
    test::TempFolder folder;
    test::TempFolder alpha;
    test::TempFolder beta;
    // Ends in a redirection, so each use must append a quoted file name. The export format carries
    // the journal's own fields along with the program's.
    const std::string exportTo = "journalctl -o export 'SYSLOG_IDENTIFIER=Zv Tarnwick' >";
    // Each machine has a folder of its own because onMachine uses fixed names such as first.xml,
    // and a second machine in the same folder would overwrite them.
    ASSERT_EQ(onMachine(alpha, "alpha", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", exportTo + test::shellQuoted(alpha.file("stream")))
                  .exitCode,
              0);
    ASSERT_EQ(onMachine(beta, "beta.example", "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",
                        exportTo + test::shellQuoted(beta.file("stream")))
                  .exitCode,
              0);
    const std::string remote = folder.file("remote");
    std::filesystem::create_directories(remote);
    // An empty string means success here; otherwise the returned text appears in the failure
    // message.
    ASSERT_EQ(test::collectStreams(remote, {test::readBytes(alpha.file("stream")),
                                            test::readBytes(beta.file("stream"))}),
              "");
    EXPECT_EQ(test::filesIn(remote).size(), 2u) << "one journal file per sending host";

    const test::ProcessResult listed = test::runReader({"--directory", remote, "list", "--json"});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    const auto lines = test::parseJsonLines(listed.out);
    // Two machines with two runs each.
    ASSERT_EQ(lines.size(), 4u) << listed.out;
    int alphas = 0;
    for (const auto& l : lines) {
        EXPECT_EQ(l.at("verdict"), "complete");
        alphas += l.at("host") == "alpha" ? 1 : 0;
    }
    EXPECT_EQ(alphas, 2);

    const std::string out = folder.file("out");
    std::filesystem::create_directories(out);
    const test::ProcessResult all = test::runReader({"--directory", remote, "extract", "--output", out});
    ASSERT_EQ(all.exitCode, 0) << all.err;
    // Extracted without a host filter, so the folder must hold the documents of both machines side
    // by side.
    const auto names = test::filesIn(out);
    ASSERT_EQ(names.size(), 4u);
    std::vector<std::string> documents;
    for (const std::string& n : names)
        documents.push_back(test::readBytes(out + "/" + n));
    std::vector<std::string> targets;
    for (const test::TempFolder* machine : {&alpha, &beta})
        for (const char* name : {"first.xml", "second.xml"})
            targets.push_back(test::readBytes(machine->file(name)));
    std::sort(documents.begin(), documents.end());
    std::sort(targets.begin(), targets.end());
    EXPECT_TRUE(documents == targets);
    // Relies on the names being in sorted order: alpha's two files take places 0 and 1,
    // beta.example's take 2 and 3.
    EXPECT_TRUE(names[0].starts_with("alpha-") && names[2].starts_with("beta.example-")) << names[0];

    const std::string onlyBeta = folder.file("beta");
    std::filesystem::create_directories(onlyBeta);
    const test::ProcessResult one =
        test::runReader({"--directory", remote, "extract", "--host", "beta.example", "--output", onlyBeta});
    ASSERT_EQ(one.exitCode, 0) << one.err;
    const auto betaNames = test::filesIn(onlyBeta);
    ASSERT_EQ(betaNames.size(), 2u);
    // Together with the count of 2 this shows that the host filter let nothing of alpha through.
    EXPECT_TRUE(betaNames[0].starts_with("beta.example-") && betaNames[1].starts_with("beta.example-"));
}

// An account that may not read the journal is told which groups may, as
// journalctl tells it, and that nothing was read (exit code 2), not that
// nothing was selected; a member of such a group reads it all.
TEST_F(ReaderEndToEnd, AnAccountThatMayNotReadTheJournalIsToldWhoMay) {
    test::TempFolder folder;
    // The script runs after both deliveries, so the journal files already exist when their group
    // and rights are changed.
    const std::string reader = test::shellQuoted(test::readerPath());
    // The journal's group and ACL, as systemd-tmpfiles gives them on Debian.
    std::string script = "chgrp -R systemd-journal /run/log/journal && setfacl -R -m g:adm:rx /run/log/journal || exit 79\n"
                         "chmod 0640 /run/log/journal/*/*.journal\n";
    // Both accounts get uid 65534 and differ in their groups alone. nobody has no supplementary
    // groups, while reading belongs to adm and gets in through the ACL entry.
    const struct {
        const char* name;
        const char* groups;
    } accounts[] = {{"nobody", "--clear-groups"}, {"reading", "--groups=adm"}};
    // A semicolon and not `||` follows the reader, because a failing exit code is an expected
    // result here; it is saved to a file and the script carries on.
    for (const auto& a : accounts)
        script += "setpriv --reuid=65534 --regid=65534 " + std::string(a.groups) + " " + reader + " list >" +
                  test::shellQuoted(folder.file(std::string(a.name) + ".out")) + " 2>" +
                  test::shellQuoted(folder.file(std::string(a.name) + ".err")) + "; echo $? >" +
                  test::shellQuoted(folder.file(std::string(a.name) + ".code")) + "\n";
    const test::ProcessResult r = onMachine(folder, "alpha", "11111111111111111111111111111111", script);
    ASSERT_EQ(r.exitCode, 0) << r.err << r.out;

    EXPECT_EQ(test::readBytes(folder.file("nobody.code")), "2\n");
    EXPECT_EQ(test::readBytes(folder.file("nobody.out")), "");
    const std::string err = test::readBytes(folder.file("nobody.err"));
    // The groups come from two places, adm from the ACL and systemd-journal from the file's group,
    // and the message must name both.
    EXPECT_TRUE(err.starts_with("ZvTarnwickRead: cannot read 1 file of the local journal (Permission denied, error 13); "
                                "users in groups 'adm', 'systemd-journal' may read them\n"))
        << err;
    EXPECT_EQ(err.find("No deliveries selected."), std::string::npos) << err;

    EXPECT_EQ(test::readBytes(folder.file("reading.code")), "0\n") << test::readBytes(folder.file("reading.err"));
    const std::string out = test::readBytes(folder.file("reading.out"));
    // One line for each of the two runs, so the count of newlines is the count of deliveries.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2) << out;
}

// Anyone on the machine can write entries of the event source, and who
// may read the journal can copy a delivery's RUN_ID: none of that is a
// delivery, spoils one, or changes the exit code.
TEST_F(ReaderEndToEnd, OtherAccountsCanNeitherForgeNorSpoilADelivery) {
    test::TempFolder folder;
    std::filesystem::create_directories(folder.file("out"));
    test::SyntheticRun forged;
    forged.document = test::noisyDocument(120000, 41);
    // A fixed, recognisable ID, so that the tests below can tell the forged delivery from root's
    // in either list.
    forged.runId = "0123456789abcdef0123456789abcdef";
    const auto forgedEntries = test::deliveryEntries(forged);
    test::writeBytes(folder.file("forged.stream"), test::exportStream(forgedEntries));
    // Needs no run ID here: the sender is later given that of a real delivery on its command line.
    test::SyntheticRun spoiler;
    spoiler.document = test::noisyDocument(2000, 42);
    const auto spoilEntries = test::deliveryEntries(spoiler);
    test::writeBytes(folder.file("spoil.stream"), test::exportStream(spoilEntries));
    // The 3 stands for the single lines: one from logger as nobody, one from systemd-cat, one from
    // logger as root. If the forged run made 10 records and the spoiler 2, the text would begin
    // with 15.
    const std::string ignored =
        std::to_string(3 + forgedEntries.size() + spoilEntries.size()) + " entries from other senders ignored";

    const std::string reader = test::shellQuoted(test::readerPath());
    const std::string sender = test::shellQuoted(ZV_SENDER_PATH);
    // The journal's group, as systemd-tmpfiles gives it on a booted system.
    std::string script = "chgrp -R systemd-journal /run/log/journal && chmod g+s /run/log/journal/* || exit 79\n"
                         "nobody='setpriv --reuid=65534 --regid=65534 --clear-groups'\n"
                         "reading='setpriv --reuid=65534 --regid=65534 --groups=systemd-journal'\n"
                         "$nobody logger --journald <<<$'SYSLOG_IDENTIFIER=Zv Tarnwick\\nMESSAGE=hello' || exit 80\n"
                         "echo hi | $nobody systemd-cat -t 'Zv Tarnwick' || exit 81\n"
                         "$nobody " + sender + " <" + test::shellQuoted(folder.file("forged.stream")) + " || exit 82\n"
                         "run_id=$($reading journalctl -o export 'SYSLOG_IDENTIFIER=Zv Tarnwick' _UID=0 | "
                         "sed -n 's/^RUN_ID=//p' | head -n 1)\n"
                         "[ -n \"$run_id\" ] || exit 83\n"
                         "$reading " + sender + " --run-id \"$run_id\" <" + test::shellQuoted(folder.file("spoil.stream")) +
                         " || exit 84\n"
                         // Root's own stray line is no delivery either.
                         "logger --journald <<<$'SYSLOG_IDENTIFIER=Zv Tarnwick\\nMESSAGE=root' || exit 85\n"
                         "journalctl --sync\n";
    // The same list is taken twice: once with the default sender, once with --uid nobody, which
    // turns the view round to the forger's account.
    for (const char* name : {"list", "nobody"})
        script += reader + (std::string(name) == "nobody" ? " --uid nobody" : "") + " list --json >" +
                  test::shellQuoted(folder.file(std::string(name) + ".json")) + " 2>" +
                  test::shellQuoted(folder.file(std::string(name) + ".err")) + "; echo $? >" +
                  test::shellQuoted(folder.file(std::string(name) + ".code")) + "\n";
    script += reader + " extract --output " + test::shellQuoted(folder.file("out")) + " 2>" + test::shellQuoted(folder.file("extract.err")) +
              "; echo $? >" + test::shellQuoted(folder.file("extract.code")) + "\n";
    // Exported last, so that the stream holds the entries of all senders and the collector check
    // below starts from the same mixture.
    script += "journalctl -o export 'SYSLOG_IDENTIFIER=Zv Tarnwick' >" + test::shellQuoted(folder.file("all.stream")) + "\n";
    const test::ProcessResult r = onMachine(folder, "alpha", "11111111111111111111111111111111", script);
    ASSERT_EQ(r.exitCode, 0) << r.err << r.out;

    EXPECT_EQ(test::readBytes(folder.file("list.code")), "0\n") << test::readBytes(folder.file("list.err"));
    const auto lines = test::parseJsonLines(test::readBytes(folder.file("list.json")));
    ASSERT_EQ(lines.size(), 2u) << test::readBytes(folder.file("list.json"));
    for (const test::JsonLine& l : lines) {
        EXPECT_EQ(l.at("verdict"), "complete");
        EXPECT_EQ(l.at("uid"), "0");
        EXPECT_EQ(l.at("comm"), "ZvTarnwick");
        // The forged delivery is complete in itself, so a check of the verdict alone would not
        // keep it out; the sender's uid has to.
        EXPECT_NE(l.at("run_id"), forged.runId);
    }
    // logger's lines (nobody's and root's), systemd-cat's, the forged and the
    // spoiling records.
    const std::string err = test::readBytes(folder.file("list.err"));
    // nobody's logger line was sent before the other stray entries, so the first one named must
    // carry uid 65534. Its pid is not known and the text stops before it.
    EXPECT_NE(err.find("ZvTarnwickRead: " + ignored + ", the first from uid 65534 pid "), std::string::npos) << err;

    EXPECT_EQ(test::readBytes(folder.file("extract.code")), "0\n") << test::readBytes(folder.file("extract.err"));
    std::vector<std::string> documents;
    for (const std::string& n : test::filesIn(folder.file("out")))
        documents.push_back(test::readBytes(folder.file("out/" + n)));
    std::vector<std::string> targets{test::readBytes(folder.file("first.xml")),
                                     test::readBytes(folder.file("second.xml"))};
    std::sort(documents.begin(), documents.end());
    std::sort(targets.begin(), targets.end());
    EXPECT_TRUE(documents == targets) << "root's deliveries, byte for byte, and nothing else";

    // The forger's own account sees its records as its tool's.
    const auto theirs = test::parseJsonLines(test::readBytes(folder.file("nobody.json")));
    // A search and not a count, because the spoiling records were sent under the same uid and may
    // appear in this list as well.
    EXPECT_TRUE(std::any_of(theirs.begin(), theirs.end(), [&](const test::JsonLine& l) {
        return l.at("run_id") == forged.runId && l.at("verdict") == "complete" && l.at("uid") == "65534";
    })) << test::readBytes(folder.file("nobody.json"));

    // On a collector the journal's fields arrive as the host had them.
    const std::string remote = folder.file("remote");
    std::filesystem::create_directories(remote);
    // The collector's files are written from the stream, so the senders' uids must be read from
    // the transported fields for the same entries to be ignored.
    ASSERT_EQ(test::collectStreams(remote, {test::readBytes(folder.file("all.stream"))}), "");
    const test::ProcessResult collected = test::runReader({"--directory", remote, "list", "--json"});
    EXPECT_EQ(collected.exitCode, 0) << collected.err;
    EXPECT_EQ(test::parseJsonLines(collected.out).size(), 2u) << collected.out;
    // The number must match the local one exactly, which shows that no stray entry was lost or
    // taken for a delivery on the way.
    EXPECT_NE(collected.err.find(ignored), std::string::npos) << collected.err;
}

} // namespace
} // namespace zv
