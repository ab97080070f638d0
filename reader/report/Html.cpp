/*
 * Each method appends to one string and returns the same object, so calls can be chained with
 * literal markup. Values go through the escaper for their place, and the table and link helpers
 * combine those calls.
 */
#include "reader/report/Html.h"

#include "reader/report/Escape.h"

namespace zv::reader::report {

Html& Html::text(std::string_view text) {
    appendHtmlText(out_, text);
    return *this;
}

Html& Html::attribute(std::string_view text) {
    appendHtmlAttribute(out_, text);
    return *this;
}

Html& Html::url(std::string_view path) {
    appendUrlPath(out_, path);
    return *this;
}

Html& Html::number(std::int64_t n) {
    out_ += std::to_string(n);
    return *this;
}

Html& Html::cell(std::string_view text) {
    *this << "<td>";
    // Named through this, since the parameter hides the method.
    this->text(text);
    return *this << "</td>";
}

Html& Html::rowHeader(std::string_view text) {
    *this << "<th scope=\"row\">";
    this->text(text);
    return *this << "</th>";
}

Html& Html::link(std::string_view path, std::string_view text) {
    *this << "<a href=\"";
    url(path);
    *this << "\">";
    this->text(text);
    return *this << "</a>";
}

} // namespace zv::reader::report
