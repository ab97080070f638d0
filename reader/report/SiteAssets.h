#pragma once
// The style sheet and the script of the report, built into the program
// from reader/report/site.css and reader/report/search.js.

#include <string_view>

namespace zv::reader::report {

extern const std::string_view kSiteStyle;
extern const std::string_view kSiteSearch;

} // namespace zv::reader::report
