/*
 * Works out, from a parsed instance alone, the folded names, typed values, version keys and the
 * bytes a store will write. Entries match the parsed properties by index, so a repeated name keeps
 * its place and is only marked.
 */
#include "reader/store/PreparedInstance.h"

#include <algorithm>
#include <unordered_set>

#include "reader/store/History.h"
#include "reader/store/ValueRowBinary.h"
#include "text/Utf.h"

namespace zv::reader::store {

namespace {

// A few keys are searched in place; past them, a set keeps a wide
// instance linear.
constexpr std::size_t kSearchedInPlace = 32;

} // namespace

void prepareInstance(const document::ParsedInstance& parsed, PreparedInstance& prepared, ValueForm form) {
    // One scratch buffer for each thread, as several may prepare instances at once.
    thread_local RowBinaryRows columns;
    values::foldInto(prepared.classKey, parsed.className);
    prepared.properties.resize(parsed.properties.size());
    std::unordered_set<std::u16string> wide;
    for (std::size_t i = 0; i < parsed.properties.size(); ++i) {
        const document::ParsedProperty& p = parsed.properties[i];
        PreparedProperty& out = prepared.properties[i];
        values::foldInto(out.key, p.name);
        if (i < kSearchedInPlace) {
            const auto end = prepared.properties.begin() + static_cast<std::ptrdiff_t>(i);
            out.repeated = std::any_of(prepared.properties.begin(), end,
                                       [&](const PreparedProperty& earlier) { return earlier.key == out.key; });
            // At i = 31 the 32 keys so far enter the set, so that later ones are checked against
            // them too; narrower instances never fill it.
            if (i + 1 == kSearchedInPlace)
                for (std::size_t k = 0; k <= i; ++k)
                    wide.insert(prepared.properties[k].key);
        } else {
            out.repeated = !wide.insert(out.key).second;
        }
        // The other fields then keep what an earlier use left in them, so repeated has to be
        // tested before they are read.
        if (out.repeated)
            continue;
        values::readTypedValue(p, out.value);
        out.versionKey = versionKeyFor(prepared.classKey, out.key, out.value);
        const auto utf8 = [](std::string& to, std::u16string_view from) {
            to.clear();
            appendUtf8(to, from);
        };
        utf8(out.utf8.propertyKey, out.key);
        if (form == ValueForm::RowBinary) {
            columns.Clear();
            appendValueColumns(columns, p.name, p.type, p.array, out.value, out.versionKey);
            out.utf8.rowBinary.assign(columns.Bytes());
            // In this form the property, type, text and versionKey of utf8 are not written.
            continue;
        }
        utf8(out.utf8.property, p.name);
        utf8(out.utf8.type, p.type);
        utf8(out.utf8.text, values::columnsOf(out.value).text);
        utf8(out.utf8.versionKey, out.versionKey);
    }
}

} // namespace zv::reader::store
