/*
 * Writes the parts of a page that come before and after its content. beginPage leaves the main
 * element open, the caller adds its content to the same Html, and endPage closes what was opened.
 */
#include "reader/report/PageFrame.h"

#include "reader/common/Shown.h"

namespace zv::reader::report {

void beginPage(Html& h, std::string_view title, Markup root, bool withScript) {
    // The policy also blocks inline styles and scripts, so a page's own must go into style.css or
    // search.js.
    h << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
         "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'self'; "
         "script-src 'self'; img-src 'self'; base-uri 'none'; form-action 'none'\">\n"
         "<meta name=\"referrer\" content=\"no-referrer\">\n<title>";
    // With root "../" the link becomes "../style.css", which a page one folder down needs.
    h.text(title) << "</title>\n<link rel=\"stylesheet\" href=\"" << root << "style.css\">\n";
    if (withScript)
        h << "<script src=\"" << root << "search.js\" defer></script>\n";
    h << "</head>\n<body>\n<header><nav aria-label=\"Report\"><a href=\"" << root
      << "index.html\">Fleet</a> <a href=\"" << root << "software.html\">Software</a></nav></header>\n<main>\n<h1>";
    h.text(title) << "</h1>\n";
}

void endPage(Html& h, const SiteFacts& facts) {
    h << "</main>\n<footer><p>Written by ZvTarnwickRead report at ";
    h.text(utcTime(static_cast<std::uint64_t>(facts.now))) << " from ";
    h.text(facts.source) << ".</p></footer>\n</body>\n</html>\n";
}

void csvLink(Html& h, std::string_view file, std::string_view what) {
    h << "<p class=\"csv\"><a href=\"";
    h.url(file) << "\">";
    h.text(what) << " as CSV</a></p>\n";
}

} // namespace zv::reader::report
