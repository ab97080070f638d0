// What one snapshot may cost, as rows, load and diff are run: a delivery
// of a few hundred kilobytes that inflates to a document with one huge
// attribute, value, array or instance is set aside, named with the limit
// and the option that raises it, and the snapshots after it are loaded and
// read on past it; the reader's peak memory stays far below what the
// document would cost whole.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "reader/Collector.h"
#include "reader/ReaderRun.h"
#include "reader/SnapshotDocuments.h"
#include "reader/SyntheticDelivery.h"
#include "support/Files.h"
#include "support/RunProcess.h"
#include "support/TempFolder.h"

namespace zv {
namespace {

// Feeds the reader documents that each break one size limit and checks the refusal text, the exit
// code, the database and the peak memory. kHostile holds one row per limit, and the parameterised
// fixture runs two tests on each row, one with a delivery in a journal file and one with document
// files. Its reader method wraps the program in /usr/bin/time to measure the peak. Two plain tests
// at the end cover a limit passed before the host is known and a limit raised by option.
constexpr const char* kSqlite = "/usr/bin/sqlite3";
constexpr const char* kTime = "/usr/bin/time";
// Far below what any of the documents costs whole (1.3 GB and more for the
// first three), far above what the reader needs to refuse it, sanitizers
// included.
constexpr long kPeakKiB = 512 * 1024;

std::string sql(const std::string& db, const std::string& query) {
    return test::sqliteQuery(db, query);
}

std::string computerSystem(const std::string& host) {
    // The host name goes into both the object path and the Name property. The leading backslashes
    // are doubled for C++; the text starts with two of them.
    return test::cimInstance("ZVX_ComputerSystem", "\\\\" + host + "\\root\\ZVX:ZVX_ComputerSystem.Name=\"" + host + "\"",
                             test::cimProperty("Name", "string", host));
}

struct Hostile {
    const char* name;
    // A function and not a string, so that hundreds of megabytes are built when a test asks for
    // them and not for the whole table at program start.
    std::function<std::string()> instances; // what follows the computer system
    const char* refusal;                    // what the reader says of it
    const char* option;
    // Appended to the arguments of each run by the fixture. Cases that would need a very large
    // document under the default limits lower the limit here instead.
    std::vector<std::string> extra; // options of the run
};

std::string bigArray(std::size_t elements) {
    std::string values;
    // 16 is the exact length of one "<VALUE>1</VALUE>", so the string grows without reallocating:
    // 16 << 20 elements take 256 MiB.
    values.reserve(elements * 16);
    for (std::size_t i = 0; i < elements; ++i)
        values += "<VALUE>1</VALUE>";
    return test::cimInstance("Test_Array", "", "<PROPERTY.ARRAY NAME=\"Bytes\" TYPE=\"uint8\"><VALUE.ARRAY>" + values +
                                                   "</VALUE.ARRAY></PROPERTY.ARRAY>\r\n");
}

std::string manyProperties(std::size_t count) {
    std::string properties;
    // The number in the name keeps the properties distinct, P0, P1 and so on, so that each counts
    // as one of its own.
    for (std::size_t i = 0; i < count; ++i)
        properties += test::cimProperty("P" + std::to_string(i), "uint8", "1");
    return test::cimInstance("Test_Wide", "", properties);
}

// Each row should pass its own limit and stay within the others, or a different refusal would be
// reported. The Properties row has 10001 tiny properties, one above the limit of 10000, and the
// Array row has 16777216 elements of a single digit.
const Hostile kHostile[] = {
    {"Attribute", [] { return test::cimInstance("Test_A", "", test::cimProperty(std::string(200u << 20, 'n'), "string", "1")); },
     "a tag or other markup longer than 65536 bytes", "--max-attribute", {}},
    {"Value", [] { return test::cimInstance("Test_V", "", test::cimProperty("V", "string", std::string(200u << 20, 'v'))); },
     "a value longer than 4194304 bytes", "--max-value", {}},
    {"Array", [] { return bigArray(16u << 20); }, "an array of more than 1048576 elements", "--max-array", {}},
    {"Properties", [] { return manyProperties(10001); }, "an instance of more than 10000 properties",
     "--max-properties", {}},
    {"InstanceBytes",
     [] {
         std::string properties;
         // Three values of 614400 bytes each stay below the 1M value limit, but together make
         // 1843200 bytes, more than the 1048576 allowed for the instance.
         for (int i = 0; i < 3; ++i)
             properties += test::cimProperty("V" + std::to_string(i), "string", std::string(600u << 10, 'i'));
         return test::cimInstance("Test_I", "", properties);
     },
     "an instance longer than 1048576 bytes", "--max-value", {"--max-value", "1M"}},
    {"DeclaredSize",
     [] {
         // 2 MB that hardly compresses, in small instances.
         std::string instances;
         // The fixed seed makes the document the same in each run. Unsigned arithmetic wraps at 32
         // bits, as the generator needs.
         unsigned state = 7;
         for (int i = 0; i < 100; ++i) {
             std::string noise;
             for (int b = 0; b < 20000; ++b) {
                 state = state * 1103515245u + 12345u;
                 // Uses the upper bits, since the low bits of such a generator repeat after short
                 // periods. From seed 7 the first state is 3429651764, shifted down 52332, and
                 // 52332 % 26 is 20, the letter u.
                 noise += static_cast<char>('a' + (state >> 16) % 26);
             }
             instances += test::cimInstance("Test_N", "", test::cimProperty("N", "string", noise));
         }
         return instances;
     },
     "a document longer than 1048576 bytes", "--max-size", {"--max-size", "1M"}},
};

// GoogleTest finds this overload by the argument's type and prints the short name in place of the
// raw bytes of the struct.
void PrintTo(const Hostile& h, std::ostream* out) {
    *out << h.name;
}

class ReaderLimits : public ::testing::TestWithParam<Hostile> {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(kSqlite) || !std::filesystem::exists(test::kJournalRemote) ||
            !std::filesystem::exists(kTime))
            GTEST_SKIP() << "needs sqlite3, /usr/bin/time and systemd-journal-remote";
        std::filesystem::create_directories(remote);
    }

    // The reader under /usr/bin/time; its peak in KiB.
    test::ProcessResult reader(std::vector<std::string> arguments, long& peak) {
        // Added at the end, after the command's own arguments, so that all commands of a case run
        // under the same limits.
        const std::vector<std::string>& extra = GetParam().extra;
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        // %M is the peak resident size in KiB. GNU time writes it to standard error after the
        // program has ended and passes the program's exit code on.
        std::vector<std::string> argv{kTime, "-f", "peak %M", test::readerPath()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        test::ProcessResult r = test::runProcess(argv);
        // Searched from the end, because the reader's own messages come first in the same stream
        // and might contain the word.
        const std::size_t at = r.err.rfind("peak ");
        peak = at == std::string::npos ? -1 : std::stol(r.err.substr(at + 5));
        // Cuts the measurement off, so that the tests see the messages without it.
        r.err.resize(at == std::string::npos ? r.err.size() : at);
        return r;
    }

    std::string hostileDocument() { return test::cimDocument(computerSystem("alpha") + GetParam().instances()); }

    test::TempFolder folder;
    std::string remote = folder.file("remote");
    std::string db = folder.file("snapshots.sqlite");
};

TEST_P(ReaderLimits, AHostileDeliveryIsSetAsideAndTheLoadGoesOnPastIt) {
    const Hostile& h = GetParam();
    test::SyntheticRun bad;
    bad.document = hostileDocument();
    bad.runId = std::string(31, '0') + "1";
    test::SyntheticRun good;
    good.document = test::cimDocument(computerSystem("beta"));
    good.hostname = "beta";
    good.runId = std::string(31, '0') + "2";
    // One minute later in the journal's microseconds, which puts the good delivery after the bad
    // one: it is loaded only if the reader carries on past the refusal.
    good.realtime = bad.realtime + 60000000;
    std::vector<test::JournalFields> entries = test::deliveryEntries(bad);
    // The entries are already built, so the large document can be released before the reader runs.
    bad.document.clear();
    for (test::JournalFields& e : test::deliveryEntries(good))
        entries.push_back(std::move(e));
    ASSERT_EQ(test::writeJournalFile(remote + "/remote.journal", test::exportStream(entries)), "");

    long peak = 0;
    const test::ProcessResult loaded = reader({"--directory", remote, "load", "--sqlite", db}, peak);
    // Exit code 3 reports that something was set aside, even though another snapshot was loaded.
    EXPECT_EQ(loaded.exitCode, 3) << loaded.err;
    EXPECT_NE(loaded.err.find("alpha 01234567 "), std::string::npos) << loaded.err;
    EXPECT_NE(loaded.err.find(": set aside: " + std::string(h.refusal)), std::string::npos) << loaded.err;
    EXPECT_NE(loaded.err.find(std::string("(") + h.option + " raises the limit)"), std::string::npos) << loaded.err;
    EXPECT_NE(loaded.err.find("1 snapshot loaded into " + db + ", 1 set aside\n"), std::string::npos) << loaded.err;
    EXPECT_LT(peak, kPeakKiB);
    EXPECT_EQ(sql(db, "SELECT host_name FROM latest_snapshot;"), "beta\n");
    // Records of the refused delivery must not be kept as pending, or later loads would carry them
    // along.
    EXPECT_EQ(sql(db, "SELECT count(*) FROM pending_record;"), "0\n");

    // Read on past it: not met again.
    const test::ProcessResult again = reader({"--directory", remote, "load", "--sqlite", db}, peak);
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(again.err.find("set aside"), std::string::npos) << again.err;

    // rows is given no database and so has no stored position: it meets the bad delivery again,
    // unlike the second load above.
    const test::ProcessResult rows = reader({"--directory", remote, "rows"}, peak);
    EXPECT_EQ(rows.exitCode, 3) << rows.err;
    EXPECT_NE(rows.err.find(": set aside: " + std::string(h.refusal)), std::string::npos) << rows.err;
    EXPECT_NE(rows.out.find("\"host\":\"beta\""), std::string::npos) << rows.out.substr(0, 400);
    EXPECT_LT(peak, kPeakKiB);
}

TEST_P(ReaderLimits, AHostileDocumentFileIsSetAsideByRowsLoadAndDiff) {
    const Hostile& h = GetParam();
    const std::string hostile = folder.file("ZvTarnwick-20260102-030405.xml");
    const std::string fine = folder.file("ZvTarnwick-20260102-040506.xml");
    test::writeBytes(hostile, hostileDocument());
    test::writeBytes(fine, test::cimDocument(computerSystem("alpha")));
    const std::string refused = hostile + ": set aside: " + h.refusal;

    long peak = 0;
    const test::ProcessResult loaded =
        reader({"--document", hostile, "--document", fine, "load", "--sqlite", db}, peak);
    EXPECT_EQ(loaded.exitCode, 3) << loaded.err;
    EXPECT_NE(loaded.err.find(refused), std::string::npos) << loaded.err;
    EXPECT_NE(loaded.err.find("1 snapshot loaded into " + db + ", 1 set aside\n"), std::string::npos) << loaded.err;
    EXPECT_LT(peak, kPeakKiB);
    EXPECT_EQ(sql(db, "SELECT count(*) FROM snapshot;"), "1\n");

    const test::ProcessResult rows = reader({"--document", hostile, "rows"}, peak);
    EXPECT_EQ(rows.exitCode, 3) << rows.err;
    EXPECT_NE(rows.err.find(refused), std::string::npos) << rows.err;
    // The hostile file is the sole input here, and its computer system comes before the oversized
    // part, so rows that were already readable must be held back too.
    EXPECT_EQ(rows.out, "");
    EXPECT_LT(peak, kPeakKiB);

    const test::ProcessResult diff = reader({"diff", hostile, fine}, peak);
    // diff needs both documents, so it cannot go on without one of them: it says refused where
    // load and rows say set aside, and ends with a code of its own.
    EXPECT_EQ(diff.exitCode, 18) << diff.err;
    EXPECT_NE(diff.err.find(hostile + ": refused: " + h.refusal), std::string::npos) << diff.err;
    EXPECT_LT(peak, kPeakKiB);
}

// The case name becomes part of the test name, which is why the names in the table consist of
// letters alone.
INSTANTIATE_TEST_SUITE_P(Hostile, ReaderLimits, ::testing::ValuesIn(kHostile),
                         [](const ::testing::TestParamInfo<Hostile>& param) { return param.param.name; });

// Refused while its instances wait for the one that names its host: set
// aside by its path all the same, nothing of it written or loaded.
TEST(ReaderLimitsBeforeTheHost, ADocumentPastALimitBeforeItsHostIsKnownIsSetAside) {
    if (!std::filesystem::exists(kSqlite))
        GTEST_SKIP() << "needs sqlite3";
    test::TempFolder folder;
    const std::string document = folder.file("ZvTarnwick-20260102-030405.xml");
    // The order matters: a small instance that has to wait, then a value of 5242880 bytes against
    // the limit of 4194304, and the computer system that names the host last.
    test::writeBytes(document,
                     test::cimDocument(test::cimInstance("Test_Small", "", test::cimProperty("S", "string", "1")) +
                                       test::cimInstance("Test_V", "", test::cimProperty("V", "string", std::string(5u << 20, 'v'))) +
                                       computerSystem("alpha")));
    const std::string refused = document + ": set aside: a value longer than 4194304 bytes";
    const std::string db = folder.file("snapshots.sqlite");
    const test::ProcessResult loaded = test::runReader({"--document", document, "load", "--sqlite", db});
    EXPECT_EQ(loaded.exitCode, 3) << loaded.err;
    EXPECT_NE(loaded.err.find(refused), std::string::npos) << loaded.err;
    EXPECT_NE(loaded.err.find("0 snapshots loaded into " + db + ", 1 set aside\n"), std::string::npos) << loaded.err;
    // The limit is the reason to report. Reading stopped before the host's instance, so a
    // complaint about a missing host would mislead the user.
    EXPECT_EQ(loaded.err.find("does not name its host"), std::string::npos) << loaded.err;
    EXPECT_EQ(sql(db, "SELECT count(*) FROM snapshot;"), "0\n");

    const test::ProcessResult rows = test::runReader({"--document", document, "rows"});
    EXPECT_EQ(rows.exitCode, 3) << rows.err;
    EXPECT_NE(rows.err.find(refused), std::string::npos) << rows.err;
    EXPECT_EQ(rows.out, "");
}

// The limits are the user's to raise: the same document loads whole.
TEST(ReaderLimitsRaised, ADocumentPastTheDefaultsLoadsWithTheLimitsRaised) {
    if (!std::filesystem::exists(kSqlite))
        GTEST_SKIP() << "needs sqlite3";
    test::TempFolder folder;
    const std::string document = folder.file("ZvTarnwick-20260102-030405.xml");
    // 12000 properties are above the default of 10000, so the first load must refuse what the
    // second one takes.
    test::writeBytes(document, test::cimDocument(computerSystem("alpha") + manyProperties(12000)));
    const std::string db = folder.file("snapshots.sqlite");
    const test::ProcessResult refused = test::runReader({"--document", document, "load", "--sqlite", db});
    EXPECT_EQ(refused.exitCode, 3) << refused.err;
    // The limit is set to the exact number of properties: a document that reaches the limit
    // without passing it is accepted. It goes into the same database that the refused load has
    // already opened.
    const test::ProcessResult loaded =
        test::runReader({"--document", document, "load", "--sqlite", db, "--max-properties", "12000"});
    EXPECT_EQ(loaded.exitCode, 0) << loaded.err;
    // One row per property shows that the instance was stored whole and not cut at the default
    // limit.
    EXPECT_EQ(sql(db, "SELECT count(*) FROM latest_value WHERE class = 'Test_Wide';"), "12000\n");
}

} // namespace
} // namespace zv
