// Rows like a snapshot's values, for the ClickHouse benchmark: written as a
// TabSeparated file for clickhouse-client, or inserted through the
// reader's client in batches of the given size.
// Usage: ClickHouseInsert ROWS --tsv FILE
//        ClickHouseInsert ROWS --insert URL TABLE BATCH_BYTES

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "reader/store/ClickHouseClient.h"
#include "reader/store/TsvRows.h"

namespace {

// Names the fields in the order addRow appends them, ten of each; a column added or moved here
// needs the same change there.
constexpr const char* kColumns = "host, machine_id, run_id, taken_at, class, path, property, type, value, number";

// Builds row n from n alone, so a repeated run gives the same rows. Twenty rows make an instance
// and 5000 a host: n = 5023 falls on host 1, instance 251, Property3, typed string with a null
// number.
void addRow(zv::reader::store::TsvRows& rows, unsigned long n) {
    const unsigned long host = n / 5000;
    const unsigned long instance = n / 20;
    char text[96];
    std::snprintf(text, sizeof text, "host-%04lu.example", host);
    rows.Text(text);
    std::snprintf(text, sizeof text, "%032lx", host * 2654435761ul);
    rows.Text(text);
    std::snprintf(text, sizeof text, "%032lx", host * 40503ul + 11);
    rows.Text(text);
    rows.Int(static_cast<std::int64_t>(1766700000000000 + host * 86400000000ull));
    rows.Text("ZVX_SoftwareIdentity");
    std::snprintf(text, sizeof text, "ZVX_SoftwareIdentity.InstanceID=\"pkg-%lu:amd64\"", instance);
    rows.Text(text);
    std::snprintf(text, sizeof text, "Property%lu", n % 20);
    rows.Text(text);
    rows.Text(n % 3 == 0 ? "uint64" : "string");
    // Tab separates fields in TabSeparated, so this text can only travel escaped. The product is
    // taken before the remainder: n = 5023 gives 77137.
    std::snprintf(text, sizeof text, "value %lu with a tab\there", n * 7919 % 100000);
    rows.Text(text);
    // The same test as for the type, so number is filled just for uint64 rows; the null keeps the
    // others at ten fields.
    if (n % 3 == 0) {
        rows.Int(static_cast<std::int64_t>(n));
    } else {
        rows.Null();
    }
    rows.EndRow();
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: ClickHouseInsert ROWS --tsv FILE | ROWS --insert URL TABLE BATCH_BYTES\n");
        return 2;
    }
    const unsigned long count = std::strtoul(argv[1], nullptr, 10);
    zv::reader::store::TsvRows rows;
    if (std::strcmp(argv[2], "--tsv") == 0) {
        std::FILE* out = std::fopen(argv[3], "wb");
        if (out == nullptr) {
            return 1;
        }
        for (unsigned long n = 0; n < count; ++n) {
            addRow(rows, n);
            // Tested after whole rows, so memory stays near 1 MiB whatever ROWS is.
            if (rows.Size() > (1u << 20)) {
                std::fwrite(rows.Bytes().data(), 1, rows.Size(), out);
                rows.Clear();
            }
        }
        std::fwrite(rows.Bytes().data(), 1, rows.Size(), out);
        return std::fclose(out) == 0 ? 0 : 1;
    }
    if (argc < 6) {
        return 2;
    }
    zv::reader::store::ClickHouseUrl url;
    std::string error = zv::reader::store::parseClickHouseUrl(argv[3], url);
    zv::reader::store::ClickHouseClient client;
    // Open is skipped after a parse error, which leaves that message to be printed.
    if (!error.empty() || !client.Open(url, {}, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    const std::size_t batch = std::strtoul(argv[5], nullptr, 10);
    for (unsigned long n = 0; n < count; ++n) {
        addRow(rows, n);
        // A batch ends on the row that reaches the size; 0 sends each row alone.
        if (rows.Size() >= batch) {
            if (!client.Insert(argv[4], kColumns, rows.Bytes(), error)) {
                std::fprintf(stderr, "%s\n", error.c_str());
                return 1;
            }
            rows.Clear();
        }
    }
    // Sends the rows left since the last full batch.
    if (!client.Insert(argv[4], kColumns, rows.Bytes(), error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    return 0;
}
