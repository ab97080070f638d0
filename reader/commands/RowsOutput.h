#pragma once
// The rows of snapshots as JSON lines, one object per property value, for
// DuckDB, PostgreSQL's COPY, jq or any other consumer. A snapshot's rows
// are held until its document has ended whole: nothing is written of one
// that did not.

#include <cstdint>
#include <string>
#include <vector>

#include "document/DocumentParser.h"
#include "reader/common/HeldBytes.h"
#include "reader/values/TypedValue.h"

namespace zv::reader {

struct RowContext {
    std::u16string host;
    std::u16string machineId;
    std::u16string runId;
    std::int64_t takenAt = 0; // microseconds since 1970 UTC
    int utcOffsetMinutes = 0; // of the host's clock then
};

class RowsOutput {
public:
    // Starts the rows of a snapshot.
    void begin(const RowContext& context);
    void instance(const document::ParsedInstance& instance);
    // The snapshot's rows written to standard output, or dropped. 0 or the
    // system error code of the scratch file that could not hold them.
    std::uint32_t end(bool write);
    // 0 or the system error code of the first write that failed.
    std::uint32_t writeError() const { return writeError_; }

private:
    // A snapshot's rows beyond this wait in a scratch file.
    static constexpr std::size_t kMemoryBound = 16u << 20;

    // The JSON of a property's name and type, kept by its place in its
    // instance, where the next instance mostly has the same.
    struct Named {
        std::u16string name;
        std::u16string type;
        std::string json;
    };
    const std::string& namedJson(const document::ParsedProperty& property, std::size_t place);

    std::string head_;     // the snapshot's fields, ready to copy into each line
    std::string instance_; // the same with the instance's class and path
    std::vector<Named> named_;
    HeldBytes held_{kMemoryBound};
    std::uint32_t heldError_ = 0;
    std::uint32_t writeError_ = 0;
    values::TypedValue value_;
};

} // namespace zv::reader
