#pragma once
// The rows of snapshots as JSON lines, one object per property value, for
// DuckDB, PostgreSQL's COPY, jq or any other consumer.

#include <cstdint>
#include <string>

#include "document/DocumentParser.h"
#include "reader/values/TypedValue.h"

namespace zv::reader {

struct RowContext {
    std::u16string host;
    std::u16string machineId;
    std::u16string runId;
    std::int64_t takenAt = 0; // microseconds since 1970 UTC
};

class RowsOutput {
public:
    // Starts the rows of a snapshot.
    void begin(const RowContext& context);
    void instance(const document::ParsedInstance& instance);
    // Writes what is held to standard output; 0 or the system error code
    // of the first write that failed.
    std::uint32_t flush();

private:
    std::uint32_t error_ = 0;
    std::string head_;   // the snapshot's fields, ready to copy into each line
    std::string buffer_;
    values::TypedValue value_;
};

} // namespace zv::reader
