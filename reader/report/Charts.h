#pragma once
// Charts drawn as inline SVG by the program: readable without JavaScript,
// named for assistive technology (role="img" with a title and a
// description), each bar or point with a title of its own.

#include <cstdint>
#include <string_view>
#include <vector>

#include "reader/report/Html.h"

namespace zv::reader::report {

struct DayCount {
    std::int64_t day = 0; // since 1970
    std::int64_t count = 0;
};

// One bar per day, oldest on the left. `id` makes the ids of its title and
// description, unique on the page.
void changesChart(Html& html, std::string_view id, const std::vector<DayCount>& days);

struct SpacePoint {
    std::int64_t at = 0; // microseconds since 1970
    std::int64_t bytes = 0;
};

// A step line of free space from the first point to `end`, each value
// standing until the next.
void freeSpaceChart(Html& html, std::string_view id, std::string_view fileSystem,
                    const std::vector<SpacePoint>& points, std::int64_t end);

} // namespace zv::reader::report
