#pragma once
// Two snapshots of one host compared instance by instance. Instances are
// matched by class and object path, class and property names without
// regard to ASCII case, values in their typed form; an instance without a
// path is matched by its values' texts, so it can only appear or
// disappear. One side is
// held, keyed, while the other is streamed past it: what is held grows
// with the instances of the side held, never with the other.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "document/DocumentParser.h"
#include "reader/drift/HeldInstances.h"
#include "reader/drift/IgnoreList.h"
#include "reader/values/TypedValue.h"

namespace zv::reader::drift {

using document::ParsedInstance;
using document::ParsedProperty;

enum class Side { Old, New };
enum class ChangeKind { Added, Removed, Changed, Failed };

struct Change {
    ChangeKind kind = ChangeKind::Changed;
    std::u16string className; // as the newer snapshot writes it, where it has it
    std::u16string path;      // empty for an instance without one
    // Changed: the property, and its two values (null where a snapshot does
    // not have it). Values are the texts a document gives them; each output
    // reads them into their typed form (reader/values/TypedValue.h).
    std::u16string property;
    ParsedProperty before;
    ParsedProperty after;
    // Added, Removed: the instance's own properties (no system ones).
    std::vector<ParsedProperty> values;
    // Failed: the snapshot whose query of the class failed.
    Side failedIn = Side::Old;
};

// Bits of the drift exit code.
inline constexpr int kDriftAdded = 1;
inline constexpr int kDriftRemoved = 2;
inline constexpr int kDriftChanged = 4;
inline constexpr int kDriftFailed = 8;

int changeBit(ChangeKind kind);

// The system properties (__PATH, __SERVER ...) say where and when an
// instance was read, not what it is: they are not compared.
bool isSystemProperty(std::u16string_view name);

// Values are compared as the loader compares them.
using values::sameValue;

class Drift {
public:
    using Sink = std::function<void(const Change&)>;

    Drift(const IgnoreList& ignore, Sink sink) : ignore_(ignore), sink_(std::move(sink)) {}

    // The classes whose query failed in each snapshot, as the deliveries
    // name them; before any instance. A class failed in one snapshot only
    // is reported as that, and its instances are not compared.
    void setFailed(const std::vector<std::u16string>& before, const std::vector<std::u16string>& after);

    // First every instance of the side held, then every one of the other.
    void hold(Side side, const ParsedInstance& instance);
    void compare(const ParsedInstance& instance);
    // What was held and never met, and the classes failed on one side;
    // then every change to the sink.
    void finish();

    // For changes that come from elsewhere (a database's history): whether
    // a class is left out, and a change to report as this comparison's
    // (before finish()).
    bool skips(std::u16string_view className) { return ruleFor(className).skipped; }
    void report(Change& change) { emit(change); }

    std::size_t held() const { return held_.size(); }
    // The sum of the bits of the changes reported.
    int bits() const { return bits_; }

private:
    // Whether the instances of a class are left out, and which of its
    // properties are; asked once for a run of instances of one class.
    struct ClassRule {
        bool skipped = false;
        const IgnoreList::Names* properties = nullptr;
    };
    const ClassRule& ruleFor(std::u16string_view className);
    bool ignored(const ClassRule& rule, std::u16string_view property) const;
    void emit(Change& change);
    void compareInstances(const ParsedInstance& before, const ParsedInstance& after);
    void appearOrDisappear(ChangeKind kind, const ParsedInstance& instance);

    const IgnoreList& ignore_;
    Sink sink_;
    Side heldSide_ = Side::Old;
    HeldInstances held_;
    std::vector<bool> met_;
    ParsedInstance unpacked_;
    // Key to the held instances of that key, in document order; the next
    // one not yet met first.
    std::unordered_map<std::u16string, std::vector<std::size_t>> index_;
    std::map<std::u16string, Change> failedOnce_; // by folded class
    std::vector<Change> found_;
    std::u16string ruleClass_;
    ClassRule rule_;
    int bits_ = 0;
};

// The key an instance is matched by; the values of an instance without a
// path, but for the properties left out (folded names).
std::u16string matchKey(const ParsedInstance& instance, const IgnoreList::Names* ignored = nullptr);

} // namespace zv::reader::drift
