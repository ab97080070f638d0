#pragma once
// The limits of what one snapshot may cost, as the reader's options name
// them, and how a snapshot refused for one is said.

#include <string>
#include <string_view>

#include "document/DocumentParser.h"
#include "reader/values/SnapshotRow.h"

namespace zv::reader {

// The option that raises the limit.
std::string_view limitOption(document::DocumentLimit limit);

// What the parser refused, with the option that raises the limit.
std::string refusal(const document::DocumentParser& parser);

// The snapshot as messages name it: a document file by its path, a
// delivery by its host, time and run.
std::string shownSnapshot(const values::SnapshotRow& row, bool delivery);

} // namespace zv::reader
