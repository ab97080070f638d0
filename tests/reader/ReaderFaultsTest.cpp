// Deliveries that lack, repeat or spoil records, read from an export stream
// and from a journal file: each gets its verdict and exit code, and a bad
// delivery never becomes a document.

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "reader/Collector.h"
#include "reader/ReaderRun.h"
#include "reader/SyntheticDelivery.h"
#include "support/CaseName.h"
#include "support/Files.h"
#include "support/TempFolder.h"

namespace zv {
namespace {

using test::JournalFields;
using Entries = std::vector<JournalFields>;

// Two distinct run IDs of 32 hex digits, for the case in which nothing but the run ID tells two
// runs apart.
constexpr const char* kRunA = "0a1b2c3d4e5f60718293a4b5c6d7e8f9";
constexpr const char* kRunB = "ffeeddccbbaa99887766554433221100";

// The cases expect three records from a document of this size, and their record numbers and
// messages are written for that. Changing the size means going through the whole table. An empty
// run ID stands for a delivery without one.
test::SyntheticRun run(unsigned seed, const std::string& runId = {}) {
    test::SyntheticRun r;
    r.document = test::noisyDocument(250000, seed);
    r.runId = runId;
    return r;
}

// One entry per listed delivery, in listing order. An empty document means that no file may
// appear; an empty verdict accepts any text that starts with "inconsistent: ".
struct Expected {
    std::string document; // written under this name's date part, compared byte for byte
    std::string verdict;  // as listed
};

// A row both builds the journal entries and fills in what is expected of them, so that the
// expectation can use the same generated document. The exit code applies to list and to extract
// alike.
struct FaultCase {
    const char* name;
    std::function<Entries(std::vector<Expected>&)> make;
    int exitCode;
    bool cutStream = false; // only an export stream can be cut
};

// Records are counted from 1, as in the verdicts, so n = 2 erases e[1]. n must lie between 1 and
// the number of entries.
void dropRecord(Entries& e, std::size_t n) {
    e.erase(e.begin() + static_cast<std::ptrdiff_t>(n - 1));
}

// Gives the bytes themselves, not a copy, so callers spoil the entry in place. The record number
// counts from 1, and the entry must have a DATA field, since the pointer is used unchecked.
std::string& data(Entries& e, std::size_t n) {
    return *e[n - 1].find("DATA");
}

// Two runs in the same second, their records interleaved; both complete.
Entries concurrent(const test::SyntheticRun& a, test::SyntheticRun b, std::vector<Expected>& x) {
    // The later start makes a the older run, so it is expected first in the listing although b's
    // record comes first in each pair below.
    b.realtime = a.realtime + 1;
    const auto ea = test::deliveryEntries(a);
    const auto eb = test::deliveryEntries(b);
    Entries e;
    // Both runs must have the same number of records, as ea's size also bounds the index into eb;
    // the documents of run() are equally long for that.
    for (std::size_t i = 0; i < ea.size(); ++i) {
        e.push_back(eb[i]);
        e.push_back(ea[i]);
    }
    x.push_back({a.document, "complete"});
    x.push_back({b.document, "complete"});
    return e;
}

const std::vector<FaultCase>& cases() {
    // Built on the first call and shared by both suites. The functions in it run once per test, so
    // each case spoils entries of its own.
    static const std::vector<FaultCase> table = {
        {"Complete",
         [](std::vector<Expected>& x) {
             const auto r = run(1);
             x.push_back({r.document, "complete"});
             return test::deliveryEntries(r);
         },
         0},
        {"MissingRecord",
         [](std::vector<Expected>& x) {
             auto e = test::deliveryEntries(run(2));
             // Records 1 and 3 stay, and the gap has to be reported by number.
             dropRecord(e, 2);
             x.push_back({"", "incomplete: missing record 2 of 3"});
             return e;
         },
         3},
        {"DuplicateIdenticalRecordIsDropped",
         [](std::vector<Expected>& x) {
             const auto r = run(3);
             auto e = test::deliveryEntries(r);
             // With this copy and the whole delivery after it, record 2 is there three times and
             // records 1 and 3 twice, all with the same contents.
             e.push_back(e[1]);
             // A journal forwarded twice: the whole delivery again, later.
             const auto again = test::deliveryEntries(r);
             e.insert(e.end(), again.begin(), again.end());
             x.push_back({r.document, "complete"});
             return e;
         },
         0},
        {"DuplicateDifferingRecord",
         [](std::vector<Expected>& x) {
             auto e = test::deliveryEntries(run(4));
             JournalFields copy = e[0];
             std::string& bytes = *copy.find("DATA");
             // A single flipped bit leaves the length and the strings as they were, so only a
             // comparison of the bytes can tell the two copies apart.
             bytes[100] = static_cast<char>(bytes[100] ^ 0x01);
             e.push_back(copy);
             x.push_back({"", "inconsistent: record 1 differs from its duplicate"});
             return e;
         },
         3},
        {"TruncatedPiece",
         [](std::vector<Expected>& x) {
             auto e = test::deliveryEntries(run(5));
             // Only the data gets shorter; the header still declares 51200 bytes, and 51200 - 100
             // = 51100 are left.
             data(e, 2).resize(data(e, 2).size() - 100);
             x.push_back({"", "inconsistent: record 2: header says a piece of 51200 bytes, 51100 there"});
             return e;
         },
         3},
        {"HeaderDisagreesWithStrings",
         [](std::vector<Expected>& x) {
             auto e = test::deliveryEntries(run(6));
             // The number in the strings becomes 3 while the header inside DATA keeps 2, so the
             // two sources contradict each other.
             e[1].set("STRING_7", "3");
             x.push_back({"", "inconsistent: record 2: header says record 2 of 3, strings say 3 of 3"});
             return e;
         },
         3},
        {"HeaderDateDisagreesWithStrings",
         [](std::vector<Expected>& x) {
             auto e = test::deliveryEntries(run(7));
             // This byte belongs to the date or time in the binary header; the strings keep the
             // real values.
             data(e, 1)[24] = '9';
             x.push_back({"", "inconsistent: record 1: header date or time differs from the strings"});
             return e;
         },
         3},
        {"PiecesDisagreeWithCompressedSize",
         [](std::vector<Expected>& x) {
             auto e = test::deliveryEntries(run(8));
             // Raised by one in every record, so the records still agree with one another and the
             // contradiction shows only against the pieces.
             for (JournalFields& f : e)
                 f.set("STRING_2", std::to_string(std::stoul(*f.find("STRING_2")) + 1));
             // The exact wording is left open here; any inconsistency will do.
             x.push_back({"", ""});
             return e;
         },
         3},
        {"CorruptedCompressedBytes",
         [](std::vector<Expected>& x) {
             auto e = test::deliveryEntries(run(9));
             // The 64 bytes from 1000 to 1063 all change, as XOR with a nonzero value never gives
             // the same byte back. Sizes and headers stay right, so the damage comes to light only
             // when zlib inflates the data and returns -3, its data error.
             for (std::size_t i = 0; i < 64; ++i)
                 data(e, 2)[1000 + i] = static_cast<char>(data(e, 2)[1000 + i] ^ 0x5A);
             x.push_back({"", "inconsistent: compressed data corrupt (zlib -3)"});
             return e;
         },
         3},
        {"DeclaredCountDisagreesWithCompressedSize",
         [](std::vector<Expected>& x) {
             // A few bytes that would make the reader keep room for 40000
             // records if it believed them.
             auto e = test::deliveryEntries(run(15));
             for (JournalFields& f : e) {
                 f.set("STRING_6", "40000");
                 std::string& bytes = *f.find("DATA");
                 // 40000 is 0x9C40, stored low byte first as 40 9c 00 00. The explicit length of 4
                 // is needed because the string would otherwise end at the first zero byte. Header
                 // and strings now agree, which leaves the compressed size as the only
                 // contradiction.
                 bytes.replace(16, 4, std::string("\x40\x9c\x00\x00", 4));
             }
             x.push_back({"", "inconsistent: record 1: 40000 records declared, a compressed size of " +
                                  *e[0].find("STRING_2") + " bytes makes 3"});
             return e;
         },
         3},
        {"InflatesToMoreThanItsDeclaredSize",
         [](std::vector<Expected>& x) {
             auto e = test::deliveryEntries(run(16));
             // The document really has 250000 bytes, so inflating has to stop at the declared 1000
             // and report it.
             for (JournalFields& f : e)
                 f.set("STRING_1", "1000");
             x.push_back({"", "inconsistent: compressed data inflates to more than 1000 bytes"});
             return e;
         },
         3},
        {"TwoConcurrentRunsInOneSecondWithoutRunId",
         [](std::vector<Expected>& x) {
             auto b = run(11);
             // Without run IDs the process ID is what separates the interleaved records; with the
             // same one they would look like a single delivery.
             b.pid = "4343";
             return concurrent(run(10), b, x);
         },
         0},
        {"TwoConcurrentRunsOfOneProcessWithRunIds",
         [](std::vector<Expected>& x) {
             // Here both runs keep the same process ID, so the run IDs have to do the separating.
             return concurrent(run(12, kRunA), run(13, kRunB), x);
         },
         0},
        {"ExportStreamCutInTheMiddle",
         [](std::vector<Expected>& x) {
             const auto r = run(14);
             // The cut takes 20000 bytes off the end of the stream, which falls inside the last
             // entry, so record 3 counts as missing.
             x.push_back({"", "incomplete: missing record 3 of 3"});
             return test::deliveryEntries(r);
         },
         3, true},
    };
    return table;
}

class ReaderFaults : public ::testing::TestWithParam<FaultCase> {
protected:
    // Runs list and then extract on the same source. `source` holds the arguments that name it and
    // goes before the command; `input` is the text for standard input, or null when the source is
    // a file.
    void check(const std::vector<std::string>& source, const std::string* input,
               const std::vector<Expected>& expected) {
        const FaultCase& c = GetParam();
        // The arguments are built in a copy because `source` is needed again for extract.
        const test::ProcessResult listed = test::runReader([&] {
            auto a = source;
            a.insert(a.end(), {"list", "--json"});
            return a;
        }(), input);
        EXPECT_EQ(listed.exitCode, c.exitCode) << listed.err;
        const auto lines = test::parseJsonLines(listed.out);
        // Stops here on a wrong count, since the loop indexes `expected` by line.
        ASSERT_EQ(lines.size(), expected.size()) << listed.out;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (expected[i].verdict.empty())
                EXPECT_TRUE(lines[i].at("verdict").starts_with("inconsistent: ")) << lines[i].at("verdict");
            else
                EXPECT_EQ(lines[i].at("verdict"), expected[i].verdict);
        }

        // A new, empty folder, so that whatever is found in it afterwards was left by this
        // extract, unfinished files included.
        test::TempFolder out;
        const test::ProcessResult extracted = test::runReader([&] {
            auto a = source;
            a.insert(a.end(), {"extract", "--output", out.path()});
            return a;
        }(), input);
        EXPECT_EQ(extracted.exitCode, c.exitCode) << extracted.err;
        std::vector<std::string> documents;
        for (const Expected& e : expected)
            if (!e.document.empty())
                documents.push_back(e.document);
        std::vector<std::string> files;
        for (const auto& f : std::filesystem::directory_iterator(out.path()))
            files.push_back(test::readBytes(f.path()));
        // Directory order is unspecified, so both sides are sorted before they are compared.
        std::sort(files.begin(), files.end());
        std::sort(documents.begin(), documents.end());
        EXPECT_EQ(files.size(), documents.size()) << "only complete deliveries become documents, and nothing else "
                                                     "is left in the folder";
        // Compared as one bool, so a failure does not print documents of 250000 bytes.
        EXPECT_TRUE(files == documents) << "documents are the capture's bytes";
    }
};

// Two empty subclasses, because each suite is instantiated with its own rows: the export stream
// takes the whole table, the journal file leaves out the cut stream.
class ReaderFaultsFromAnExportStream : public ReaderFaults {};
class ReaderFaultsFromAJournalFile : public ReaderFaults {};

TEST_P(ReaderFaultsFromAnExportStream, VerdictAndDocuments) {
    std::vector<Expected> expected;
    // make also fills `expected`, so it has to run before check.
    std::string stream = test::exportStream(GetParam().make(expected));
    if (GetParam().cutStream)
        stream.resize(stream.size() - 20000);
    // "-" makes the reader take the export stream from standard input.
    check({"-"}, &stream, expected);
}

TEST_P(ReaderFaultsFromAJournalFile, VerdictAndDocuments) {
    std::vector<Expected> expected;
    const std::string stream = test::exportStream(GetParam().make(expected));
    test::TempFolder folder;
    const std::string file = folder.file("remote-alpha.journal");
    // An empty string means the file was written; any other text is the reason it was not.
    ASSERT_EQ(test::writeJournalFile(file, stream), "");
    check({"--file", file}, nullptr, expected);
}

// A journal file cannot be cut inside an entry.
std::vector<FaultCase> journalFileCases() {
    // Rows are chosen by the flag, not by name, so a new case that cuts the stream is left out
    // here without further change.
    std::vector<FaultCase> rows;
    for (const FaultCase& c : cases())
        if (!c.cutStream)
            rows.push_back(c);
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Table, ReaderFaultsFromAnExportStream, ::testing::ValuesIn(cases()), test::CaseName());
INSTANTIATE_TEST_SUITE_P(Table, ReaderFaultsFromAJournalFile, ::testing::ValuesIn(journalFileCases()),
                         test::CaseName());

} // namespace
} // namespace zv
