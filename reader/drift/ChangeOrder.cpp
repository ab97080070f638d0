/*
 * Decides which of two changes comes first in a report, and trims and sorts the values listed for
 * one instance. The order is a chain of three-way comparisons, each asked only while all earlier
 * ones gave 0. Folded comparisons come before exact ones, so spelling in another case separates
 * names only as a late tie-break. Rendering values to text is the last link, and so runs only for
 * changes that tie on everything else.
 */
#include "reader/drift/ChangeOrder.h"

#include <algorithm>

#include "reader/drift/ChangeText.h"
#include "text/AsciiCase.h"

namespace zv::reader::drift {

namespace {

// A text that is a prefix of the other goes first: "ab" against "ABC" ties on two characters, then
// 2 < 3 gives -1.
int foldedOrder(std::u16string_view a, std::u16string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const char16_t x = lowerAscii(a[i]);
        const char16_t y = lowerAscii(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

int exactOrder(std::u16string_view a, std::u16string_view b) {
    const int c = a.compare(b);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// Old before new: what went, what came, what changed, a failed query.
int rank(ChangeKind kind) {
    switch (kind) {
    case ChangeKind::Removed:
        return 0;
    case ChangeKind::Added:
        return 1;
    case ChangeKind::Changed:
        return 2;
    case ChangeKind::Failed:
        return 3;
    }
    return 4;
}

// Only instances without a path, or one whose path differs in the case of
// a key's value, come this far.
int valuesOrder(const Change& a, const Change& b) {
    // The kinds have already tied when this is asked, so testing a's kind is enough for both.
    if (a.kind == ChangeKind::Changed) {
        if (const int c = valueText(a.before).compare(valueText(b.before)); c != 0)
            return c;
        return valueText(a.after).compare(valueText(b.after));
    }
    const std::size_t n = std::min(a.values.size(), b.values.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (const int c = exactOrder(a.values[i].name, b.values[i].name); c != 0)
            return c;
        if (const int c = valueText(a.values[i]).compare(valueText(b.values[i])); c != 0)
            return c;
    }
    return a.values.size() == b.values.size() ? 0 : a.values.size() < b.values.size() ? -1 : 1;
}

} // namespace

bool changeBefore(const Change& a, const Change& b) {
    int c = foldedOrder(a.className, b.className);
    c = c != 0 ? c : foldedOrder(a.path, b.path);
    c = c != 0 ? c : foldedOrder(a.property, b.property);
    // The difference only needs the right sign: Removed against Added is 0 - 1, so the removal
    // goes first.
    c = c != 0 ? c : rank(a.kind) - rank(b.kind);
    c = c != 0 ? c : exactOrder(a.className, b.className);
    c = c != 0 ? c : exactOrder(a.path, b.path);
    c = c != 0 ? c : exactOrder(a.property, b.property);
    return (c != 0 ? c : valuesOrder(a, b)) < 0;
}

void reportedValues(std::vector<ParsedProperty>& values) {
    std::erase_if(values, [](const ParsedProperty& p) { return p.null || isSystemProperty(p.name); });
    // Names equal but for case are ordered as written, and entries with the very same name keep
    // the order they had.
    std::stable_sort(values.begin(), values.end(), [](const ParsedProperty& a, const ParsedProperty& b) {
        const int c = foldedOrder(a.name, b.name);
        return c != 0 ? c < 0 : a.name < b.name;
    });
}

} // namespace zv::reader::drift
