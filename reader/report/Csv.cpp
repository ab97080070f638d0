/*
 * Appends an escaped field, with a comma before it unless it starts a row.
 */
#include "reader/report/Csv.h"

#include "reader/report/Escape.h"

namespace zv::reader::report {

Csv& Csv::field(std::string_view text) {
    if (!first_)
        out_ += ',';
    first_ = false;
    appendCsvField(out_, text);
    return *this;
}

} // namespace zv::reader::report
