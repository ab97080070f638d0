/*
 * Words the messages about a snapshot: which option lifts a limit, why the parser refused a
 * document, and how the snapshot is named.
 */
#include "reader/source/SnapshotLimits.h"

#include "reader/common/Shown.h"
#include "text/Utf.h"

namespace zv::reader {

std::string_view limitOption(document::DocumentLimit limit) {
    switch (limit) {
    case document::DocumentLimit::Document:
        return "--max-size";
    case document::DocumentLimit::Attribute:
        return "--max-attribute";
    case document::DocumentLimit::Value:
        return "--max-value";
    case document::DocumentLimit::Array:
        return "--max-array";
    case document::DocumentLimit::Properties:
        return "--max-properties";
    // No limit has no option, so the result is empty; refusal therefore makes sense only once
    // refusedBy names a limit.
    case document::DocumentLimit::None:
        break;
    }
    return {};
}

std::string refusal(const document::DocumentParser& parser) {
    return parser.error() + " (" + std::string(limitOption(parser.refusedBy())) + " raises the limit)";
}

std::string shownSnapshot(const values::SnapshotRow& row, bool delivery) {
    if (!delivery)
        return printable(toUtf8(row.source));
    // The run id comes last and tells apart runs that share host and time.
    return safeHostName(toUtf8(row.host.name)) + " " + shortMachineId(toUtf8(row.host.machineId)) + " " +
           utcMicroseconds(row.takenAt) + " " + printable(toUtf8(row.runId));
}

} // namespace zv::reader
