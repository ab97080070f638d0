#pragma once
// Deliveries made the way the delivery makes them, as journal entries that
// a test can change, drop or repeat, and the journal's export format for
// them.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zv::test {

struct JournalFields {
    std::vector<std::pair<std::string, std::string>> fields;

    std::string* find(const std::string& name);
    void set(const std::string& name, const std::string& value);
    void remove(const std::string& name);
};

struct SyntheticRun {
    std::string document;
    std::string runId;               // empty: records without RUN_ID
    std::string hostname = "alpha";
    std::string machineId = "0123456789abcdef0123456789abcdef";
    std::string pid = "4242";
    // What the journal sets from the sender: the tool, run by root.
    std::string uid = "0";
    std::string comm = "ZvTarnwick";
    std::string exe = "/usr/bin/ZvTarnwick";
    std::string transport = "journal";
    std::string bootId = "fedcba9876543210fedcba9876543210";
    std::string date = "12-24-26";
    std::string time = "02:30:00";
    std::uint64_t realtime = 1798079400000000; // the first record's
    std::string failedClasses;       // empty: no failures
};

// Bytes that compress to about `size` / 2: a document that needs
// several records.
std::string noisyDocument(std::size_t size, unsigned seed);

// The run's records in order, one entry each.
std::vector<JournalFields> deliveryEntries(const SyntheticRun& run);

// The journal's export format; values with a line feed or a byte below
// 0x20 go in binary form.
std::string exportStream(const std::vector<JournalFields>& entries);

} // namespace zv::test
