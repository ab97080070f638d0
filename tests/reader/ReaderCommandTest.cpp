// The reader's command line as a user meets it: what extract writes where,
// the filters, standard output, and the exit codes of usage and sources.

#include <algorithm>
#include <filesystem>
#include <unistd.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "reader/Collector.h"
#include "reader/ReaderRun.h"
#include "reader/SyntheticDelivery.h"
#include "support/CaseName.h"
#include "support/Files.h"
#include "support/TempFolder.h"

namespace zv {
namespace {

// 32 hex digits, the length that --run-id asks for. The first eight, 0a1b2c3d, end the name of the
// extracted file.
constexpr const char* kRunA = "0a1b2c3d4e5f60718293a4b5c6d7e8f9";
// Belongs to neither delivery in TwoRuns, so there a filter on it selects nothing.
constexpr const char* kRunB = "ffeeddccbbaa99887766554433221100";

// Two complete deliveries a minute apart, the first with a RUN_ID.
struct TwoRuns {
    // The runs stay beside the stream so that a test can compare what the reader writes with the
    // document that went in.
    test::SyntheticRun a;
    test::SyntheticRun b;
    std::string stream;

    TwoRuns() {
        a.document = test::noisyDocument(80000, 21);
        a.runId = kRunA;
        b.document = test::noisyDocument(60000, 22);
        // A host name with a path step, a space and a character outside ASCII. Its shown form is
        // _._beta_host_: the leading dot, the slash, the space and the two-byte character each
        // become one underscore, while the second dot stays.
        b.hostname = "../beta host\xC3\xA9";
        b.time = "02:31:00";
        b.pid = "98765";
        // 60500000 microseconds are 60.5 seconds. The half second lets the filters tell an --until
        // that covers a whole second from one that ends at an instant within it.
        b.realtime = a.realtime + 60500000; // half a second into 02:31:00
        auto entries = test::deliveryEntries(a);
        const auto more = test::deliveryEntries(b);
        entries.insert(entries.end(), more.begin(), more.end());
        stream = test::exportStream(entries);
    }
};

TEST(ReaderCommand, ExtractNamesDocumentsSafelyAndNeverOverwrites) {
    const TwoRuns runs;
    test::TempFolder out;
    const test::ProcessResult first = test::runReader({"-", "extract", "--output", out.path()}, &runs.stream);
    ASSERT_EQ(first.exitCode, 0) << first.err;
    // Listed in the order of filesIn, where the underscore comes before the letter a. The run
    // without a RUN_ID ends in its process ID, 98765.
    const std::vector<std::string> expected{"_._beta_host_-20261224-023100-98765.xml",
                                            "alpha-20261224-023000-0a1b2c3d.xml"};
    ASSERT_EQ(test::filesIn(out.path()), expected) << "no host name makes a path or hides a file; RUN_ID or process ID";
    EXPECT_EQ(test::readBytes(out.file(expected[1])), runs.a.document);

    // One name now holds other bytes and the other name is free, so the second run meets a
    // conflict and a document that it can still write.
    test::writeBytes(out.file(expected[1]), "mine");
    std::filesystem::remove(out.file(expected[0]));
    const test::ProcessResult again = test::runReader({"-", "extract", "--output", out.path()}, &runs.stream);
    // 3 says that a document was not written, although the run went on and wrote the other.
    EXPECT_EQ(again.exitCode, 3);
    EXPECT_NE(again.err.find(out.file(expected[1]) + " exists; not overwritten"), std::string::npos) << again.err;
    EXPECT_EQ(test::readBytes(out.file(expected[1])), "mine");
    EXPECT_EQ(test::readBytes(out.file(expected[0])), runs.b.document) << "the others are still written";
    // Counts all that filesIn finds, so a part file left from the refused document would show up.
    EXPECT_EQ(test::filesIn(out.path()).size(), 2u) << "nothing left behind";
}

// The folder named is made with its parents, as mkdir -p would.
TEST(ReaderCommand, ExtractMakesTheFolderItIsGiven) {
    const TwoRuns runs;
    test::TempFolder out;
    const std::string folder = out.file("srv/snapshots");
    const mode_t before = ::umask(027);
    const test::ProcessResult r = test::runReader({"-", "extract", "--output", folder}, &runs.stream);
    ::umask(before);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(test::filesIn(folder).size(), 2u);
    for (const std::string& made : {out.file("srv"), folder}) {
        struct stat st {};
        ASSERT_EQ(::stat(made.c_str(), &st), 0) << made;
        EXPECT_EQ(st.st_mode & 07777, 0750u) << made << ": the umask's mode";
    }
}

// An archive job run again: what is there with the same bytes is done.
TEST(ReaderCommand, ExtractAgainIntoTheSameFolderIsDone) {
    const TwoRuns runs;
    test::TempFolder out;
    ASSERT_EQ(test::runReader({"-", "extract", "--output", out.path()}, &runs.stream).exitCode, 0);
    const test::ProcessResult again = test::runReader({"-", "extract", "--output", out.path()}, &runs.stream);
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(again.err, "") << "quiet without --verbose";
    // The same situation a third time. The only difference is --verbose, so the messages come from
    // the option and not from a change in the folder.
    const test::ProcessResult verbose =
        test::runReader({"-", "extract", "--output", out.path(), "--verbose"}, &runs.stream);
    EXPECT_EQ(verbose.exitCode, 0) << verbose.err;
    EXPECT_NE(verbose.err.find(out.file("alpha-20261224-023000-0a1b2c3d.xml") + " exists with the same document\n"),
              std::string::npos)
        << verbose.err;
    EXPECT_NE(verbose.err.find("2 documents were there already"), std::string::npos) << verbose.err;
    EXPECT_EQ(test::filesIn(out.path()).size(), 2u) << "no part file left behind";
}

// A host's uploader re-sends its last entry to a new collector: a lone
// record of an old delivery. --complete leaves it out without failing;
// --latest keeps each host's newest complete delivery.
TEST(ReaderCommand, CompleteAndLatestLeaveOutWhatIsNotWanted) {
    test::SyntheticRun first;
    first.document = test::noisyDocument(60000, 61);
    first.runId = kRunA;
    // Copied before the changes, so second keeps the host and the machine of first and counts as a
    // later delivery of the same host.
    test::SyntheticRun second = first;
    second.document = test::noisyDocument(60000, 62);
    second.runId = kRunB;
    // 3600000000 microseconds are one hour.
    second.realtime += 3600000000ull;
    test::SyntheticRun other = first;
    other.hostname = "beta";
    // A machine ID of its own beside the new name, so that beta is another host by either measure.
    other.machineId = "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb";
    other.runId = "0123456789abcdef0123456789abcdef";
    test::SyntheticRun lone = other;
    lone.document = test::noisyDocument(150000, 63);
    lone.runId = "fedcba9876543210fedcba9876543210";
    // Two hours after first and other, which makes lone the newest of beta. Were --latest to pick
    // before it looks at completeness, it would pick this one.
    lone.realtime += 7200000000ull;
    std::vector<test::JournalFields> entries;
    for (const test::SyntheticRun* r : {&first, &other, &second}) {
        const auto e = test::deliveryEntries(*r);
        entries.insert(entries.end(), e.begin(), e.end());
    }
    // Only the last record goes into the stream, so the delivery can never become complete.
    entries.push_back(test::deliveryEntries(lone).back());
    const std::string stream = test::exportStream(entries);

    const test::ProcessResult all = test::runReader({"-", "list", "--json"}, &stream);
    // Without --complete the lone record counts as an incomplete delivery, and that alone turns
    // the exit code into 3.
    EXPECT_EQ(all.exitCode, 3);
    const test::ProcessResult complete = test::runReader({"-", "list", "--json", "--complete"}, &stream);
    EXPECT_EQ(complete.exitCode, 0) << complete.err;
    EXPECT_EQ(complete.err, "ZvTarnwickRead: 1 delivery that is not complete left out\n");
    // first, other and second remain; --complete does not thin out the deliveries of a host.
    EXPECT_EQ(test::parseJsonLines(complete.out).size(), 3u);

    const test::ProcessResult latest = test::runReader({"-", "list", "--json", "--latest"}, &stream);
    EXPECT_EQ(latest.exitCode, 0) << latest.err;
    std::vector<std::string> ids;
    for (const auto& l : test::parseJsonLines(latest.out))
        ids.push_back(l.at("run_id"));
    // first gives way to second, the later one of alpha. For beta other stays, because the later
    // lone is not complete. other precedes second in the stream and in time.
    EXPECT_EQ(ids, (std::vector<std::string>{other.runId, second.runId})) << latest.out;
}

// A journal file that cannot be read is named, with the reason; what the
// others hold still counts, and the exit code says the source was not
// read whole.
TEST(ReaderCommand, UnreadableJournalFileBesideGoodOnesIsNamed) {
    const TwoRuns runs;
    test::TempFolder folder;
    const std::string good = folder.file("remote-alpha.journal");
    const std::string bad = folder.file("remote-beta.journal");
    ASSERT_EQ(test::writeJournalFile(good, runs.stream), "");
    // The copy is made while the file is good and is then cut, so the two differ only in what the
    // cut took away.
    std::filesystem::copy_file(good, bad);
    std::filesystem::resize_file(bad, 100000);
    // The same two files, once found by the reader in the folder and once named one by one. Both
    // ways must report alike.
    for (const std::vector<std::string>& source :
         {std::vector<std::string>{"--directory", folder.path()}, std::vector<std::string>{"--file", good, "--file", bad}}) {
        SCOPED_TRACE(source.front());
        std::vector<std::string> args = source;
        args.push_back("list");
        const test::ProcessResult r = test::runReader(args);
        // 2 rather than 3: the source itself could not be read whole, which ranks differently from
        // an incomplete delivery.
        EXPECT_EQ(r.exitCode, 2) << r.err;
        EXPECT_NE(r.err.find("ZvTarnwickRead: cannot read " + bad + " ("), std::string::npos) << r.err;
        // One line for each delivery in the good file. What the damaged copy still holds must not
        // add lines.
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2) << r.out;
    }
}

// The line a command rewrites as it goes, run under script(1) for a
// terminal: its total (of a journal, what was found so far), erased before
// the summary is said; in a pipe nothing of it.
TEST(ReaderCommand, ProgressLinesOnlyOnATerminalWithTheirTotalAndErased) {
    const std::string golden = test::readBytes(std::string(ZV_SOURCE_DIR) + "/tests/capture/expected/fixture-set.xml");
    TwoRuns runs;
    runs.a.document = golden;
    runs.b.document = golden;
    auto entries = test::deliveryEntries(runs.a);
    const auto more = test::deliveryEntries(runs.b);
    entries.insert(entries.end(), more.begin(), more.end());
    test::TempFolder folder;
    const std::string journal = folder.file("remote-alpha.journal");
    ASSERT_EQ(test::writeJournalFile(journal, test::exportStream(entries)), "");
    for (const char* name : {"ZvTarnwick-20260102-030405.xml", "ZvTarnwick-20260102-030406.xml"})
        test::writeBytes(folder.file(name), golden);
    std::filesystem::create_directories(folder.file("tty"));
    std::filesystem::create_directories(folder.file("pipe"));
    const std::string bytes = std::to_string(2 * golden.size());
    struct Case {
        std::string name;
        std::vector<std::string> arguments;
        std::string progress; // a line shown
        std::string summary;  // said once the line is erased
    };
    const Case cases[] = {
        {"extract", {"--file", journal, "extract", "--output", folder.file("OUT")},
         "2 of 2 deliveries found so far extracted, " + bytes + " bytes", "ZvTarnwickRead: 2 documents written"},
        {"load", {"--file", journal, "load", "--sqlite", folder.file("OUT.sqlite")}, " of 2 snapshots found so far",
         "ZvTarnwickRead: 2 snapshots loaded into"},
        {"load-documents",
         {"--document", folder.file("ZvTarnwick-20260102-030405.xml"), "--document",
          folder.file("ZvTarnwick-20260102-030406.xml"), "load", "--sqlite", folder.file("OUT-documents.sqlite")},
         " of 2 documents", "ZvTarnwickRead: 2 snapshots loaded into"},
    };
    const auto at = [](std::vector<std::string> arguments, const std::string& out) {
        for (std::string& a : arguments)
            if (const std::size_t o = a.find("OUT"); o != std::string::npos)
                a.replace(o, 3, out);
        return arguments;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string command = test::shellQuoted(test::readerPath());
        for (const std::string& a : at(c.arguments, "tty"))
            command += " " + test::shellQuoted(a);
        const test::ProcessResult tty = test::runProcess({"/usr/bin/script", "-qec", command, "/dev/null"});
        ASSERT_EQ(tty.exitCode, 0) << tty.out;
        const std::size_t shown = tty.out.find(c.progress);
        EXPECT_NE(shown, std::string::npos) << tty.out;
        EXPECT_LT(tty.out.rfind("\r\x1b[K", shown), shown) << "drawn over the line before";
        EXPECT_NE(tty.out.find("\r\x1b[K" + c.summary, shown), std::string::npos) << tty.out;

        const test::ProcessResult pipe = test::runReader(at(c.arguments, "pipe"));
        ASSERT_EQ(pipe.exitCode, 0) << pipe.err;
        EXPECT_NE(pipe.err.find(c.summary), std::string::npos) << pipe.err;
        EXPECT_EQ(pipe.err.find_first_of("\r\x1b"), std::string::npos) << pipe.err;
    }
}

// The host in its shown form with its machine, the delivery's time in UTC,
// then the host's own date and time with the offset its records tell: a
// Tokyo host's run that began 1.5 s before its record, a Kathmandu host's
// 13 minutes before.
TEST(ReaderCommand, ListLineShowsTheHostItsMachineAndBothTimes) {
    TwoRuns runs;
    test::SyntheticRun tokyo;
    tokyo.document = "<x/>";
    tokyo.hostname = "tokyo";
    tokyo.pid = "1";
    tokyo.date = "12-25-26";
    tokyo.time = "01:10:00";
    tokyo.realtime = 1798128601500000; // 2026-12-24T16:10:01.5Z
    test::SyntheticRun kathmandu = tokyo;
    kathmandu.hostname = "kathmandu";
    kathmandu.time = "00:55:00"; // +05:45 at 19:23Z
    kathmandu.realtime = 1798140180000000; // 2026-12-24T19:23:00Z
    for (const test::SyntheticRun& run : {tokyo, kathmandu})
        runs.stream += test::exportStream(test::deliveryEntries(run));
    const test::ProcessResult r = test::runReader({"-", "list"}, &runs.stream);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')),
              "alpha 01234567 2026-12-24T02:30:00Z 2026-12-24 02:30:00+00:00 " + std::string(kRunA) +
                  " records 1/1 bytes " + std::to_string(runs.a.document.size()) + "/" +
                  *test::deliveryEntries(runs.a)[0].find("STRING_2") +
                  " queries 3 instances 40 properties 500 failed - complete");
    for (const char* line : {"\n_._beta_host_ 01234567 2026-12-24T02:31:00Z 2026-12-24 02:31:00+00:00 - records",
                             "\ntokyo 01234567 2026-12-24T16:10:01Z 2026-12-25 01:10:00+09:00 - records",
                             "\nkathmandu 01234567 2026-12-24T19:23:00Z 2026-12-25 00:55:00+05:45 - records"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
    const test::ProcessResult json = test::runReader({"-", "list", "--json"}, &runs.stream);
    EXPECT_NE(json.out.find("\"time\":\"01:10:00\",\"local_time\":\"2026-12-25T01:10:00+09:00\""), std::string::npos)
        << json.out;
}

// Clones of one image share the first digits of their machine IDs: the
// list shows as many as tell the hosts listed apart.
TEST(ReaderCommand, ListShowsAsManyDigitsOfTheMachineIdsAsTellThemApart) {
    TwoRuns runs;
    runs.b.machineId = "0123456789abcdefffffffffffffffff";
    auto entries = test::deliveryEntries(runs.a);
    const auto more = test::deliveryEntries(runs.b);
    entries.insert(entries.end(), more.begin(), more.end());
    const std::string stream = test::exportStream(entries);
    const test::ProcessResult both = test::runReader({"-", "list"}, &stream);
    ASSERT_EQ(both.exitCode, 0) << both.err;
    EXPECT_TRUE(both.out.starts_with("alpha 0123456789abcdef0 2026-12-24T02:30:00Z ")) << both.out;
    EXPECT_NE(both.out.find("\n_._beta_host_ 0123456789abcdeff 2026-12-24T02:31:00Z "), std::string::npos) << both.out;
    const test::ProcessResult one = test::runReader({"-", "list", "--host", "alpha"}, &stream);
    EXPECT_TRUE(one.out.starts_with("alpha 01234567 2026-12-24T02:30:00Z ")) << one.out;
}

TEST(ReaderCommand, StdoutTakesExactlyOneDelivery) {
    const TwoRuns runs;
    // The stream holds two deliveries, and --run-id narrows them to the one that standard output
    // can take.
    const test::ProcessResult one = test::runReader({"-", "extract", "--stdout", "--run-id", kRunA}, &runs.stream);
    ASSERT_EQ(one.exitCode, 0) << one.err;
    // Compared inside EXPECT_TRUE, so a mismatch does not print two documents of this size.
    EXPECT_TRUE(one.out == runs.a.document);

    const test::ProcessResult two = test::runReader({"-", "extract", "--stdout"}, &runs.stream);
    // Two complete deliveries are a usage error. The output must be empty, so the choice is made
    // before the first byte is written.
    EXPECT_EQ(two.exitCode, 1);
    EXPECT_TRUE(two.out.empty());
}

// A copy of record 1 that comes later with an earlier journal time moves
// the delivery's time: list and extract decide on the time that holds once
// the whole source is read, and agree.
TEST(ReaderCommand, SelectionByTimeIsDecidedAfterTheWholeSource) {
    test::SyntheticRun a;
    a.document = test::noisyDocument(80000, 23);
    a.runId = kRunA;
    auto entries = test::deliveryEntries(a);
    test::JournalFields early = entries.front();
    // One hour before the delivery's other time: 01:30:00 instead of 02:30:00.
    const std::uint64_t earlier = a.realtime - 3600000000ull;
    early.set("__REALTIME_TIMESTAMP", std::to_string(earlier));
    // Appended last, so a reader that decides while it reads has already seen the later time.
    entries.push_back(early);
    const std::string stream = test::exportStream(entries);
    // 02:29:00, between the two times. Judged by the entry that comes first the delivery would be
    // selected; by the final 01:30:00 it is not.
    const std::string since = "@" + std::to_string(a.realtime / 1000000 - 60);
    // 02:00:00, also between them, with the opposite result: only the final time makes the
    // delivery fall under --until.
    const std::string until = "@" + std::to_string(a.realtime / 1000000 - 1800);

    for (const char* command : {"list", "extract"}) {
        SCOPED_TRACE(command);
        std::vector<std::string> args{"-", command, "--since", since};
        // extract needs to be told where to write; list does not.
        if (std::string(command) == "extract")
            args.push_back("--stdout");
        const test::ProcessResult later = test::runReader(args, &stream);
        // A selection that matches nothing is no failure; a message on standard error tells of it.
        EXPECT_EQ(later.exitCode, 0) << later.err;
        EXPECT_EQ(later.out, "");
        EXPECT_EQ(later.err, "No deliveries selected.\n");
    }
    const test::ProcessResult listed = test::runReader({"-", "list", "--json", "--until", until}, &stream);
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    const auto lines = test::parseJsonLines(listed.out);
    ASSERT_EQ(lines.size(), 1u);
    // The value is compared to the microsecond, so it must come from the copy and not be rounded.
    EXPECT_EQ(lines[0].at("first_entry_usec"), std::to_string(earlier));
    const test::ProcessResult document = test::runReader({"-", "extract", "--stdout", "--until", until}, &stream);
    EXPECT_EQ(document.exitCode, 0) << document.err;
    EXPECT_TRUE(document.out == a.document);
}

// Only a complete delivery's own bytes reach standard output; another one
// selected beside it is named, and makes the exit code.
TEST(ReaderCommand, StdoutWritesTheOneCompleteDeliveryAndNamesTheRest) {
    const TwoRuns runs;
    auto entries = test::deliveryEntries(runs.a);
    test::SyntheticRun broken = runs.b;
    broken.document = test::noisyDocument(150000, 24);
    auto more = test::deliveryEntries(broken);
    more.erase(more.begin() + 1);
    entries.insert(entries.end(), more.begin(), more.end());
    const std::string stream = test::exportStream(entries);
    const test::ProcessResult r = test::runReader({"-", "extract", "--stdout"}, &stream);
    EXPECT_EQ(r.exitCode, 3) << r.err;
    EXPECT_TRUE(r.out == runs.a.document);
    EXPECT_NE(r.err.find("_._beta_host_ 2026-12-24 02:31:00+00:00 pid 98765: incomplete: missing record 2 of 2; no "
                         "document written"),
              std::string::npos)
        << r.err;
}

// A document is never inflated onto a disk beyond what was asked for or
// what the disk has.
TEST(ReaderCommand, ExtractRefusesDocumentsLargerThanAllowed) {
    const TwoRuns runs;
    test::TempFolder out;
    // 70K is 70 times 1024, or 71680 bytes. That lies between the two documents, made with 80000
    // and 60000, so one is refused and the other still written.
    const test::ProcessResult r =
        test::runReader({"-", "extract", "--output", out.path(), "--max-size", "70K"}, &runs.stream);
    EXPECT_EQ(r.exitCode, 3) << r.err;
    EXPECT_NE(r.err.find("0a1b2c3d4e5f60718293a4b5c6d7e8f9: the document has " +
                         std::to_string(runs.a.document.size()) + " bytes, more than --max-size 71680; no document "
                                                                  "written"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(test::filesIn(out.path()), std::vector<std::string>{"_._beta_host_-20261224-023100-98765.xml"});

    // The limit holds for standard output as well, and is applied before anything is written
    // there.
    const test::ProcessResult one =
        test::runReader({"-", "extract", "--stdout", "--run-id", kRunA, "--max-size", "1000"}, &runs.stream);
    EXPECT_EQ(one.exitCode, 3) << one.err;
    EXPECT_EQ(one.out, "");

    // Mounting needs root. The checks above have already run by now, so a skip gives up only the
    // part about the full disk.
    if (::geteuid() != 0)
        GTEST_SKIP() << "a small file system of its own needs root";
    test::TempFolder scratch;
    test::SyntheticRun large;
    // Asked for at 3000000 bytes, well over the one mebibyte of the file system mounted below,
    // while no --max-size is given.
    large.document = test::noisyDocument(3000000, 25);
    test::writeBytes(scratch.file("stream"), test::exportStream(test::deliveryEntries(large)));
    const std::string small = scratch.file("small");
    std::filesystem::create_directories(small);
    // The mount lives in a mount namespace of its own, so the rest of the system does not see it
    // and it goes away with the command. "bash" fills $0; the folder, the reader and the stream
    // are $1 to $3. The folder is listed from inside, while the mount exists, and the reader's
    // exit code is saved first, since ls would replace it. ls -A also shows names that begin with
    // a dot.
    const test::ProcessResult full = test::runProcess(
        {"/usr/bin/unshare", "--mount", "--propagation", "private", "/bin/bash", "-c",
         "mount -t tmpfs -o size=1m zv-small \"$1\" && \"$2\" - extract --output \"$1\" <\"$3\"; code=$?; "
         "ls -A \"$1\"; exit $code",
         "bash", small, test::readerPath(), scratch.file("stream")});
    EXPECT_EQ(full.exitCode, 3) << full.err;
    EXPECT_NE(full.err.find("the document has " + std::to_string(large.document.size()) + " bytes, more than the "),
              std::string::npos)
        << full.err;
    EXPECT_NE(full.err.find(" bytes free in " + small + "; no document written"), std::string::npos) << full.err;
    // The reader prints no document here, so this output is just the folder's listing.
    EXPECT_EQ(full.out, "") << "nothing was left in the folder";
}

struct FilterCase {
    const char* name;
    // Options added after "list --json". An --until covers the whole unit it names:
    // 2026-12-24T02:31Z includes the second run at 02:31:00.5, and so does 02:31:00, but
    // 02:31:00.4Z ends before it. A --since begins at the instant given: 03:30:30+01:00 is
    // 02:30:30 UTC, which leaves out the first run at 02:30:00.
    std::vector<std::string> filter;
    // In the order of the output, and with the name as the host sent it: --json does not print the
    // underscored form that the plain list shows.
    std::vector<std::string> hosts; // as listed
};

class ReaderFilters : public ::testing::TestWithParam<FilterCase> {};

// Values of one option are alternatives, while different options must all hold: alpha together
// with a run ID that it does not have gives nothing. Host names match in the sent or the shown
// form, and run IDs in upper or lower case.
TEST_P(ReaderFilters, SelectByTheFirstRecord) {
    const TwoRuns runs;
    std::vector<std::string> args{"-", "list", "--json"};
    args.insert(args.end(), GetParam().filter.begin(), GetParam().filter.end());
    const test::ProcessResult r = test::runReader(args, &runs.stream);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> hosts;
    for (const auto& line : test::parseJsonLines(r.out))
        hosts.push_back(line.at("host"));
    EXPECT_EQ(hosts, GetParam().hosts);
    // An empty result must be announced on standard error, so that it is not taken for a reader
    // that did nothing.
    if (hosts.empty()) {
        EXPECT_EQ(r.err, "No deliveries selected.\n");
    }
}

// 1798079400 is 2026-12-24 02:30:00 UTC.
INSTANTIATE_TEST_SUITE_P(
    Table, ReaderFilters,
    ::testing::Values(FilterCase{"None", {}, {"alpha", "../beta host\xC3\xA9"}},
                      FilterCase{"Host", {"--host", "alpha"}, {"alpha"}},
                      FilterCase{"HostNobodyHas", {"--host", "gamma"}, {}},
                      FilterCase{"RunId", {"--run-id", "0A1B2C3D4E5F60718293A4B5C6D7E8F9"}, {"alpha"}},
                      FilterCase{"SinceInclusive", {"--since", "@1798079460"}, {"../beta host\xC3\xA9"}},
                      FilterCase{"UntilInclusive", {"--until=@1798079400"}, {"alpha"}},
                      FilterCase{"SinceAfterBoth", {"--since", "@1798079461"}, {}},
                      FilterCase{"UntilADayBefore", {"--until", "2026-12-23"}, {}},
                      FilterCase{"SinceADayBefore", {"--since", "2026-12-23 23:59"}, {"alpha", "../beta host\xC3\xA9"}},
                      FilterCase{"HostsGivenTwiceAreEither",
                                 {"--host", "alpha", "--host", "../beta host\xC3\xA9"},
                                 {"alpha", "../beta host\xC3\xA9"}},
                      FilterCase{"HostByItsShownName", {"--host", "_._beta_host_"}, {"../beta host\xC3\xA9"}},
                      FilterCase{"RunIdsGivenTwiceAreEither",
                                 {"--run-id", kRunA, "--run-id", "00000000000000000000000000000000"},
                                 {"alpha"}},
                      FilterCase{"KindsTogetherAreBoth", {"--host", "alpha", "--run-id", kRunB}, {}},
                      FilterCase{"UntilADateIsTheWholeDay", {"--since", "2026-12-24", "--until", "2026-12-24"},
                                 {"alpha", "../beta host\xC3\xA9"}},
                      FilterCase{"UntilAMinuteIsTheWholeMinute", {"--until", "2026-12-24T02:31Z"},
                                 {"alpha", "../beta host\xC3\xA9"}},
                      FilterCase{"UntilTheMinuteBefore", {"--until", "2026-12-24T02:30Z"}, {"alpha"}},
                      FilterCase{"UntilASecondIsTheWholeSecond", {"--until", "2026-12-24 02:31:00"},
                                 {"alpha", "../beta host\xC3\xA9"}},
                      FilterCase{"UntilATenthOfASecond", {"--until", "2026-12-24T02:31:00.4Z"}, {"alpha"}},
                      FilterCase{"SinceWithAnOffset", {"--since", "2026-12-24T03:30:30+01:00"},
                                 {"../beta host\xC3\xA9"}},
                      FilterCase{"SinceADayAgo", {"--since", "-1d"}, {}},
                      FilterCase{"SinceYesterday", {"--since", "yesterday"}, {}},
                      FilterCase{"UntilNow", {"--until", "now"}, {"alpha", "../beta host\xC3\xA9"}}),
    test::CaseName());

struct UsageCase {
    const char* name;
    std::vector<std::string> arguments;
    // 1 for a command line that is refused, 2 for a source or an output folder that is not there,
    // and 0 when all is well.
    int exitCode;
};

class ReaderUsage : public ::testing::TestWithParam<UsageCase> {};

TEST_P(ReaderUsage, ExitCode) {
    // Standard input for the cases that name "-": a stream that ends at once, so the exit code
    // depends on the arguments alone.
    const std::string empty;
    const test::ProcessResult r = test::runReader(GetParam().arguments, &empty);
    EXPECT_EQ(r.exitCode, GetParam().exitCode) << r.err;
    // Only a refused command line brings the usage text; for the others just the exit code is
    // checked.
    if (GetParam().exitCode == 1) {
        EXPECT_NE(r.err.find("usage: ZvTarnwickRead"), std::string::npos) << r.err;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReaderUsage,
    ::testing::Values(UsageCase{"NoCommand", {"-"}, 1}, UsageCase{"TwoCommands", {"list", "extract"}, 1},
                      UsageCase{"UnknownOption", {"list", "--jsn"}, 1},
                      UsageCase{"TwoKindsOfSource", {"-", "--directory", "/tmp", "list"}, 1},
                      UsageCase{"ExtractWithoutOutput", {"-", "extract"}, 1},
                      UsageCase{"OutputAndStdout", {"-", "extract", "--stdout", "--output", "/tmp"}, 1},
                      UsageCase{"JsonWithExtract", {"-", "extract", "--stdout", "--json"}, 1},
                      UsageCase{"ShortRunId", {"-", "list", "--run-id", "0a1b2c3d"}, 1},
                      UsageCase{"BadDate", {"-", "list", "--since", "2026-02-30"}, 1},
                      UsageCase{"BadHour", {"-", "list", "--since", "2026-12-24T25:00Z"}, 1},
                      UsageCase{"BadZone", {"-", "list", "--since", "2026-12-24T02:00+25:00"}, 1},
                      UsageCase{"BadUnit", {"-", "list", "--since", "-3x"}, 1},
                      UsageCase{"MissingValue", {"-", "list", "--host"}, 1},
                      UsageCase{"AccountNobodyHas", {"-", "list", "--uid", "zv-no-such-account"}, 1},
                      UsageCase{"AccountByName", {"-", "list", "--uid", "root"}, 0},
                      UsageCase{"SizeWithAnUnknownUnit", {"-", "extract", "--stdout", "--max-size", "12X"}, 1},
                      UsageCase{"EmptyStream", {"-", "list"}, 0},
                      UsageCase{"MissingFolder", {"--directory", "/nonexistent/zv", "list"}, 2},
                      UsageCase{"MissingFile", {"--file", "/nonexistent/zv.journal", "list"}, 2},
                      UsageCase{"OutputFolderUnderAFile", {"-", "extract", "--output", "/dev/null/zv"}, 2},
                      UsageCase{"MissingDocument", {"--document", "/nonexistent/ZvTarnwick-20260105-101010.xml", "rows"}, 2}),
    test::CaseName());

// The version is the package's, of the changelog's first line, wherever
// --version stands.
TEST(ReaderCommand, VersionIsThePackages) {
    const std::string changelog = test::readBytes(std::string(ZV_SOURCE_DIR) + "/packaging/deb/changelog");
    const std::size_t open = changelog.find(" (");
    const std::size_t close = changelog.find(')', open);
    ASSERT_LT(close, changelog.find('\n'));
    const std::string version = changelog.substr(open + 2, close - open - 2);
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--version"}, {"-", "list", "--version"}, {"diff", "--version"}}) {
        SCOPED_TRACE(arguments.back() + " after " + arguments.front());
        const test::ProcessResult r = test::runReader(arguments);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, "ZvTarnwickRead " + version + "\n");
        EXPECT_EQ(r.err, "");
    }
}

TEST(ReaderCommand, MalformedStreamKeepsWhatCameBefore) {
    const TwoRuns runs;
    // The bad line follows two finished deliveries. A journal field name has no spaces and no
    // small letters, so it cannot be taken for the start of another entry.
    const std::string stream = runs.stream + "not a field\n";
    const test::ProcessResult r = test::runReader({"-", "list"}, &stream);
    EXPECT_EQ(r.exitCode, 3);
    // The message goes on with the position, which is left out here because it depends on the
    // length of the stream.
    EXPECT_NE(r.err.find("standard input: a field name with a byte that no name has at byte"), std::string::npos)
        << r.err;
    // Both deliveries that came before the bad line are still listed, one line each.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2) << r.out;
}

} // namespace
} // namespace zv
