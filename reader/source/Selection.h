#pragma once
// Which deliveries the filters of a source select.

#include <cstdint>
#include <string>
#include <vector>

#include "reader/source/Deliveries.h"
#include "reader/source/SourceOptions.h"

namespace zv::reader {

// The delivery's time as a signed count of microseconds.
std::int64_t timeOf(const DeliverySummary& d);

// The raw name, or the shown form, which may stand for several raw names.
bool hostWanted(const SourceOptions& o, const std::string& hostname);
bool runWanted(const SourceOptions& o, const std::string& runId);

// Decided on the delivery's time once the whole source has been read.
bool selected(const SourceOptions& o, const DeliverySummary& d);
// While the source is read a delivery's time can only become earlier: one
// before --since stays out, one after --until may still come in.
bool maySelect(const SourceOptions& o, const DeliverySummary& d);
// Selected whatever comes later.
bool surelySelected(const SourceOptions& o, const DeliverySummary& d);

// Of each host (its name and machine), only its newest complete delivery.
std::vector<DeliverySummary> latestOfEachHost(std::vector<DeliverySummary> all);

} // namespace zv::reader
