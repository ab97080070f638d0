/*
 * Checks a run's document against what the run said about itself. statisticsOf reads the counts
 * from the console text, and documentProblem compares them with the elements it finds in the
 * bytes, plain text checks first and an XML parser last. deliveredDocument rebuilds such bytes
 * from journal records, so a delivered document can go through the same check.
 */
#include "e2e/RunDocuments.h"

#include <algorithm>
#include <regex>

#include "support/DeliveryFiles.h"
#include "support/Files.h"
#include "support/RunProcess.h"
#include "support/TempFolder.h"

namespace zv::test {

namespace {

// Matches do not overlap, as the search goes on behind the last one. `what` must not be empty, or
// the loop would never advance.
std::size_t occurrences(const std::string& text, const std::string& what) {
    std::size_t count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++count;
    return count;
}

} // namespace

bool statisticsOf(const std::string& console, RunStatistics& statistics) {
    static const std::regex line(
        "XML data was generated\\. WMI Queries=([0-9]+), WMI Instances=([0-9]+), WMI Properties=([0-9]+)\\.\n");
    std::smatch m;
    if (!std::regex_search(console, m, line))
        return false;
    statistics.queries = std::stoi(m[1].str());
    statistics.instances = std::stoi(m[2].str());
    statistics.properties = std::stoi(m[3].str());
    return true;
}

std::string documentProblem(const std::string& bytes, const RunStatistics& statistics) {
    if (!bytes.starts_with("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"))
        return "no document head";
    if (!bytes.ends_with("  </DECLGROUP>\r\n </DECLARATION>\r\n</CIM>\r\n"))
        return "no document end";
    // The patterns hold the line break and the exact indentation, so the same element at another
    // depth is not counted.
    const auto instances = occurrences(bytes, "\r\n   <VALUE.OBJECT>\r\n");
    if (static_cast<int>(instances) != statistics.instances)
        return std::to_string(instances) + " instances, the run said " + std::to_string(statistics.instances);
    const auto properties = occurrences(bytes, "\r\n  <PROPERTY NAME=") + occurrences(bytes, "\r\n  <PROPERTY.ARRAY NAME=") +
                            occurrences(bytes, "\r\n  <PROPERTY.REFERENCE NAME=");
    if (static_cast<int>(properties) != statistics.properties)
        return std::to_string(properties) + " properties, the run said " + std::to_string(statistics.properties);
    TempFolder folder;
    writeBytes(folder.file("document.xml"), bytes);
    if (runProcess({"/usr/bin/xmllint", "--noout", "--nonet", folder.file("document.xml")}).exitCode != 0)
        return "not well-formed XML";
    return {};
}

std::string deliveredDocument(std::vector<JournalEntry> entries) {
    if (entries.empty())
        return {};
    // Compared as numbers, since as text "10" would sort before "2".
    std::sort(entries.begin(), entries.end(), [](const JournalEntry& a, const JournalEntry& b) {
        return std::stoul(a.at("STRING_7")) < std::stoul(b.at("STRING_7"));
    });
    std::string joined;
    // Once sorted, record n must carry the number n and the common total: the numbers 1, 2, 2 fail
    // at n = 3. A piece under 40 bytes is refused before substr(40) could throw.
    for (std::size_t n = 1; n <= entries.size(); ++n) {
        const JournalEntry& e = entries[n - 1];
        if (e.at("STRING_7") != std::to_string(n) || e.at("STRING_6") != std::to_string(entries.size()) ||
            e.at("DATA").size() < 40)
            return {};
        joined += e.at("DATA").substr(40);
    }
    const std::size_t size = std::stoul(entries[0].at("STRING_1"));
    const std::string document = inflate(joined, size);
    return document.size() == size ? document : std::string();
}

} // namespace zv::test
