/*
 * Draws the two charts of the report as SVG text written straight into the page. Each chart first
 * finds its largest value, then calls open for the svg element with its title and description,
 * then axes, then adds its own shapes scaled to the plot area and closes the element. Nothing is
 * kept between calls, so the order of the writes is the order in the page.
 */
#include "reader/report/Charts.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "reader/common/Shown.h"
#include "reader/report/Figures.h"

namespace zv::reader::report {

namespace {

constexpr int kWidth = 720;
constexpr int kHeight = 220;
constexpr int kLeft = 70; // room for the axis' labels
constexpr int kRight = 10;
constexpr int kTop = 10;
constexpr int kBottom = 30;
// 720 - 70 - 10 = 640 wide and 220 - 10 - 30 = 180 high, so the plot runs from x 70 to 710 and y
// 10 to 190. The functions open and axes write these numbers out as literals and must change
// together with the constants.
constexpr int kPlotWidth = kWidth - kLeft - kRight;
constexpr int kPlotHeight = kHeight - kTop - kBottom;

std::string fixed(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// Leaves the svg element open for the caller to close. The suffixes -title and -desc in
// aria-labelledby must match the ids given to the two elements.
void open(Html& h, std::string_view id, std::string_view title, const std::string& description) {
    h << "<svg class=\"chart\" role=\"img\" viewBox=\"0 0 720 220\" aria-labelledby=\"";
    h.attribute(id) << "-title ";
    h.attribute(id) << "-desc\"><title id=\"";
    h.attribute(id) << "-title\">";
    h.text(title) << "</title><desc id=\"";
    h.attribute(id) << "-desc\">";
    h.text(description) << "</desc>";
}

void axes(Html& h, const std::string& top, const std::string& left, const std::string& right) {
    h << "<line class=\"axis\" x1=\"70\" y1=\"190\" x2=\"710\" y2=\"190\"/>"
         "<line class=\"axis\" x1=\"70\" y1=\"10\" x2=\"70\" y2=\"190\"/>"
         "<text x=\"64\" y=\"20\" text-anchor=\"end\">";
    h.text(top) << "</text><text x=\"64\" y=\"190\" text-anchor=\"end\">0</text>"
                   "<text x=\"70\" y=\"210\">";
    h.text(left) << "</text><text x=\"710\" y=\"210\" text-anchor=\"end\">";
    h.text(right) << "</text>";
}

} // namespace

void changesChart(Html& h, std::string_view id, const std::vector<DayCount>& days) {
    // Starts at 1 so that days whose counts are all zero do not divide by zero below.
    std::int64_t most = 1;
    std::int64_t total = 0;
    for (const DayCount& d : days) {
        most = std::max(most, d.count);
        total += d.count;
    }
    const std::string first = days.empty() ? std::string() : dayText(days.front().day);
    const std::string last = days.empty() ? std::string() : dayText(days.back().day);
    open(h, id, "Changes per day",
         std::to_string(total) + " changes from " + first + " to " + last + ", at most " + std::to_string(most) +
             " in a day");
    axes(h, std::to_string(most), first, last);
    // Each day gets an equal share of the width: 32 days give 640 / 32 = 20 units, with a bar 18
    // wide and a gap of one unit on either side.
    const double step = days.empty() ? 0 : static_cast<double>(kPlotWidth) / static_cast<double>(days.size());
    for (std::size_t i = 0; i < days.size(); ++i) {
        const double height = static_cast<double>(kPlotHeight) * static_cast<double>(days[i].count) /
                              static_cast<double>(most);
        h << "<rect class=\"bar\" x=\"";
        h.attribute(fixed(kLeft + step * static_cast<double>(i) + 1)) << "\" y=\"";
        // SVG's y grows downwards, so a bar starts at the base line less its height: half of the
        // maximum is 90 high and starts at y 100.
        h.attribute(fixed(kTop + kPlotHeight - height)) << "\" width=\"";
        // From 214 days on, step - 2 is less than 1; the minimum keeps such bars visible.
        h.attribute(fixed(std::max(step - 2, 1.0))) << "\" height=\"";
        h.attribute(fixed(height)) << "\"><title>";
        h.text(dayText(days[i].day) + ": " + std::to_string(days[i].count) + " changes") << "</title></rect>";
    }
    h << "</svg>";
}

void freeSpaceChart(Html& h, std::string_view id, std::string_view fileSystem, const std::vector<SpacePoint>& points,
                    std::int64_t end) {
    std::int64_t most = 1;
    for (const SpacePoint& p : points)
        most = std::max(most, p.bytes);
    const std::int64_t start = points.empty() ? end : points.front().at;
    // The first and last points are taken as the earliest and latest, so the points must come in
    // time order. A last point later than `end` moves the end out, which keeps the line inside the
    // plot.
    end = std::max(end, points.empty() ? end : points.back().at);
    // At least 1, since a single point at `end` would otherwise divide by zero.
    const std::int64_t span = std::max<std::int64_t>(end - start, 1);
    const auto x = [&](std::int64_t at) {
        return fixed(kLeft + static_cast<double>(kPlotWidth) * static_cast<double>(at - start) /
                                 static_cast<double>(span));
    };
    const auto y = [&](std::int64_t bytes) {
        return fixed(kTop + kPlotHeight - static_cast<double>(kPlotHeight) * static_cast<double>(bytes) /
                                              static_cast<double>(most));
    };
    const std::string firstTime = utcTime(static_cast<std::uint64_t>(std::max<std::int64_t>(start, 0)));
    const std::string lastTime = utcTime(static_cast<std::uint64_t>(std::max<std::int64_t>(end, 0)));
    std::string description = "no figures";
    if (!points.empty())
        description = bytesText(points.front().bytes) + " free at " + firstTime + ", " +
                      bytesText(points.back().bytes) + " free at " + lastTime;
    open(h, id, std::string("Free space of ") + std::string(fileSystem), description);
    axes(h, bytesText(most), firstTime.substr(0, 10), lastTime.substr(0, 10));
    if (!points.empty()) {
        h << "<polyline class=\"line\" points=\"";
        for (std::size_t i = 0; i < points.size(); ++i) {
            // Each value gives two corners at the same height, at its own time and at the next
            // point's. Values 100 and 50 at times 0 and 50 with end 100 give 70,10 390,10 390,100
            // 710,100, a step down in the middle.
            const std::int64_t until = i + 1 < points.size() ? points[i + 1].at : end;
            h.attribute(x(points[i].at) + "," + y(points[i].bytes) + " " + x(until) + "," + y(points[i].bytes) + " ");
        }
        h << "\"/>";
        for (const SpacePoint& p : points) {
            h << "<circle class=\"point\" r=\"3\" cx=\"";
            h.attribute(x(p.at)) << "\" cy=\"";
            h.attribute(y(p.bytes)) << "\"><title>";
            h.text(utcTime(static_cast<std::uint64_t>(std::max<std::int64_t>(p.at, 0))) + ": " + bytesText(p.bytes) +
                   " free") << "</title></circle>";
        }
    }
    h << "</svg>";
}

} // namespace zv::reader::report
