#pragma once
// What every page of the report has around its content: the language, the
// character set, a policy that lets it load nothing but its own folder's
// style sheet and script, the navigation landmark, the main landmark and
// the footer.

#include <string_view>

#include "reader/report/Html.h"
#include "reader/report/Site.h"

namespace zv::reader::report {

// `root` leads from the page to the site's folder: "" or "../".
void beginPage(Html& html, std::string_view title, Markup root, bool withScript = false);
void endPage(Html& html, const SiteFacts& facts);

// A link to a CSV file beside the page.
void csvLink(Html& html, std::string_view file, std::string_view what);

} // namespace zv::reader::report
