/*
 * Finds the differences between two snapshots by holding one side under match keys and passing the
 * other side over it. The calls go in order: setFailed(), then hold() for one whole side, then
 * compare() for the other, then finish(). Matched pairs are compared property by property, and
 * what finds no partner is reported as added or removed. Each change goes through emit(), which
 * sets its exit bit and collects it; nothing reaches the sink until finish() has sorted them all.
 */
#include "reader/drift/Drift.h"

#include <algorithm>

#include "reader/drift/ChangeOrder.h"
#include "text/AsciiCase.h"

namespace zv::reader::drift {

int changeBit(ChangeKind kind) {
    switch (kind) {
    case ChangeKind::Added:
        return kDriftAdded;
    case ChangeKind::Removed:
        return kDriftRemoved;
    case ChangeKind::Changed:
        return kDriftChanged;
    case ChangeKind::Failed:
        return kDriftFailed;
    }
    return 0;
}

bool isSystemProperty(std::u16string_view name) {
    return name.starts_with(u"__");
}

namespace {

// The length goes first, as its low and then its next 16 bits, so that neighbouring texts cannot
// run together: "ab", "c" and "a", "bc" give different keys. A length of 70000 is written as 4464
// and 1.
void appendCounted(std::u16string& key, std::u16string_view text) {
    key += std::u16string(1, static_cast<char16_t>(text.size() & 0xFFFF));
    key += std::u16string(1, static_cast<char16_t>(text.size() >> 16));
    key += text;
}

// Outside its quoted values a path is names (the class, the keys), which
// are folded; inside, each character counts, an escaped quote included.
void appendFoldedPath(std::u16string& key, std::u16string_view path) {
    bool quoted = false;
    for (std::size_t i = 0; i < path.size(); ++i) {
        const char16_t c = path[i];
        // Copying the backslash and the character after it in one step keeps an escaped quote from
        // ending the quoted part. A backslash at the very end has no partner and is copied as an
        // ordinary character.
        if (quoted && c == u'\\' && i + 1 < path.size()) {
            key.push_back(c);
            key.push_back(path[++i]);
            continue;
        }
        if (c == u'"')
            quoted = !quoted;
        key.push_back(quoted ? c : upperAscii(c));
    }
}

// Stands in for a property that one side lacks; it takes the name, type and array flag of the
// other so that both sides of the change describe the same property.
ParsedProperty nullLike(const ParsedProperty& other) {
    ParsedProperty p;
    p.name = other.name;
    p.type = other.type;
    p.array = other.array;
    p.null = true;
    return p;
}

} // namespace

std::u16string matchKey(const ParsedInstance& instance, const IgnoreList::Names* ignored) {
    std::u16string key;
    key.reserve(instance.className.size() + instance.path.size() + 1);
    key += upperAscii(instance.className);
    if (!instance.path.empty()) {
        // The line feed here and the zero character below keep keys made from a path apart from
        // keys made from values.
        key.push_back(u'\n');
        appendFoldedPath(key, instance.path);
        return key;
    }
    // Without a path only the values tell one instance from another.
    key.push_back(u'\0');
    // The properties go in as they stand, so their order is part of the key. Ignored ones are left
    // out so that a difference in them alone does not part two instances.
    for (const ParsedProperty& p : instance.properties) {
        const std::u16string name = upperAscii(p.name);
        if (isSystemProperty(p.name) || (ignored != nullptr && ignored->contains(name)))
            continue;
        appendCounted(key, name);
        appendCounted(key, p.type);
        // The mark keeps a null, an array and a scalar apart, even where an array has no elements
        // to add.
        key.push_back(p.null ? u'n' : p.array ? u'a' : u's');
        if (!p.null) {
            key.push_back(static_cast<char16_t>(p.values.size() & 0xFFFF));
            for (const std::u16string& v : p.values)
                appendCounted(key, v);
        }
    }
    return key;
}

void Drift::setFailed(const std::vector<std::u16string>& before, const std::vector<std::u16string>& after) {
    // A cached rule may rest on the old failures, so it is dropped and worked out again at the
    // next question.
    ruleClass_.clear();
    // Bit 1 stands for the older snapshot and bit 2 for the newer. A class that failed in both
    // reaches 3 and is not reported; one that failed only in the newer has 2.
    std::map<std::u16string, std::pair<const std::u16string*, int>> seen; // name, sides
    for (const std::u16string& name : before)
        seen.try_emplace(upperAscii(name), &name, 0).first->second.second |= 1;
    for (const std::u16string& name : after) {
        auto& entry = seen.try_emplace(upperAscii(name), &name, 0).first->second;
        // The newer spelling replaces the older one where both snapshots name the class.
        entry.first = &name;
        entry.second |= 2;
    }
    for (const auto& [folded, entry] : seen) {
        if (entry.second == 3 || ignore_.ignoresClass(folded))
            continue;
        Change change;
        change.kind = ChangeKind::Failed;
        change.className = *entry.first;
        change.failedIn = entry.second == 1 ? Side::Old : Side::New;
        failedOnce_.emplace(folded, std::move(change));
    }
}

const Drift::ClassRule& Drift::ruleFor(std::u16string_view className) {
    // The rule is kept for a run of one class. The test for empty keeps a cleared cache from
    // answering for an empty class name. The reference returned is to rule_, which the next call
    // for another class overwrites.
    if (className == ruleClass_ && !ruleClass_.empty())
        return rule_;
    ruleClass_.assign(className);
    rule_.skipped = ignore_.ignoresClass(className) ||
                    (!failedOnce_.empty() && failedOnce_.contains(upperAscii(className)));
    rule_.properties = ignore_.propertiesOf(className);
    return rule_;
}

bool Drift::ignored(const ClassRule& rule, std::u16string_view property) const {
    return isSystemProperty(property) || (rule.properties != nullptr && rule.properties->contains(upperAscii(property)));
}

void Drift::emit(Change& change) {
    bits_ |= changeBit(change.kind);
    // The change is copied, so a caller may fill the same object again for its next report.
    found_.push_back(change);
}

void Drift::hold(Side side, const ParsedInstance& instance) {
    heldSide_ = side;
    const ClassRule& rule = ruleFor(instance.className);
    if (rule.skipped)
        return;
    // An instance of a skipped class never gets here. For the others met_ grows by one flag with
    // each instance added, because finish() reads both by the same index.
    index_[matchKey(instance, rule.properties)].push_back(held_.add(instance));
    met_.push_back(false);
}

void Drift::compare(const ParsedInstance& instance) {
    const ClassRule& rule = ruleFor(instance.className);
    if (rule.skipped)
        return;
    const bool heldOld = heldSide_ == Side::Old;
    const auto at = index_.find(matchKey(instance, rule.properties));
    if (at != index_.end()) {
        // Several held instances may share a key, and each is used up by one partner. With two
        // held and three compared under one key, the third finds both met and is reported as added
        // or removed.
        for (const std::size_t i : at->second) {
            if (met_[i])
                continue;
            met_[i] = true;
            held_.get(i, unpacked_);
            // Whichever side was held, the older instance must go first, or the before and after
            // values would change places.
            if (heldOld)
                compareInstances(unpacked_, instance);
            else
                compareInstances(instance, unpacked_);
            return;
        }
    }
    appearOrDisappear(heldOld ? ChangeKind::Added : ChangeKind::Removed, instance);
}

// Must come after the last compare(), since each instance still unmet here is taken as missing
// from the other side.
void Drift::finish() {
    const ChangeKind left = heldSide_ == Side::Old ? ChangeKind::Removed : ChangeKind::Added;
    for (std::size_t i = 0; i < held_.size(); ++i)
        if (!met_[i]) {
            held_.get(i, unpacked_);
            appearOrDisappear(left, unpacked_);
        }
    for (auto& [folded, change] : failedOnce_)
        emit(change);
    // Sorting makes the output independent of which side was held and of the hash index; changes
    // that tie keep the order they were found in.
    std::stable_sort(found_.begin(), found_.end(), changeBefore);
    for (const Change& change : found_)
        sink_(change);
    found_.clear();
}

void Drift::appearOrDisappear(ChangeKind kind, const ParsedInstance& instance) {
    Change change;
    change.kind = kind;
    change.className = instance.className;
    change.path = instance.path;
    change.values = instance.properties;
    reportedValues(change.values);
    emit(change);
}

void Drift::compareInstances(const ParsedInstance& before, const ParsedInstance& after) {
    const ClassRule& rule = ruleFor(after.className);
    const std::vector<ParsedProperty>& a = before.properties;
    const std::vector<ParsedProperty>& b = after.properties;
    // Marks the properties of the newer instance that already have a partner, so that a repeated
    // name pairs one to one and the rest are picked up by the last loop.
    std::vector<bool> taken(b.size(), false);
    Change change;
    const auto report = [&](const ParsedProperty& from, const ParsedProperty& to) {
        change.kind = ChangeKind::Changed;
        change.className = after.className;
        change.path = after.path;
        // The newer spelling of the name is used, unless only the older side has a value.
        change.property = to.null && !from.null ? from.name : to.name;
        change.before = from;
        change.after = to;
        emit(change);
    };
    for (std::size_t i = 0; i < a.size(); ++i) {
        const ParsedProperty& p = a[i];
        if (ignored(rule, p.name))
            continue;
        // Mostly the same property stands in the same place.
        std::size_t j = i;
        // The same position is tried first; only if it is taken, missing or named otherwise is the
        // whole list searched from the start.
        if (j >= b.size() || taken[j] || !equalsIgnoringAsciiCase(b[j].name, p.name)) {
            j = 0;
            while (j < b.size() && (taken[j] || !equalsIgnoringAsciiCase(b[j].name, p.name)))
                ++j;
        }
        if (j == b.size()) {
            // A property that is null on one side and absent on the other is no change; the last
            // loop keeps the same rule for the newer side.
            if (!p.null)
                report(p, nullLike(p));
            continue;
        }
        taken[j] = true;
        if (!sameValue(p, b[j]))
            report(p, b[j]);
    }
    for (std::size_t j = 0; j < b.size(); ++j)
        if (!taken[j] && !b[j].null && !ignored(rule, b[j].name))
            report(nullLike(b[j]), b[j]);
}

} // namespace zv::reader::drift
