/*
 * Fills a repository with the fixture classes and with providers that hand out their instances.
 * Classes go in before their providers, and the first refusal stops the rest. Each open() returns
 * a new cursor with its own position, so every enumeration starts at the first instance; next()
 * fills the caller's instance and returns false at the end. The list provider copies stored
 * instances, while the other two build each one from its index when asked, so a large count takes
 * no storage up front.
 */
#include "support/FixtureClasses.h"

#include <charconv>
#include <utility>

namespace zv::fixtures {

using wbem::CimValue;
using wbem::ClassDefinition;
using wbem::Instance;
using wbem::PropertyDefinition;

namespace {

// Refers to the vector inside the ListProvider that opened it, so that provider must outlive the
// cursor.
class ListCursor final : public wbem::InstanceCursor {
public:
    explicit ListCursor(const std::vector<Instance>& instances) : instances_(instances) {}
    bool next(Instance& instance) override {
        if (at_ == instances_.size())
            return false;
        // Copies rather than moves, so the list is still whole for the next cursor.
        instance = instances_[at_++];
        return true;
    }

private:
    const std::vector<Instance>& instances_;
    std::size_t at_ = 0;
};

class ListProvider final : public wbem::Provider {
public:
    explicit ListProvider(std::vector<Instance> instances) : instances_(std::move(instances)) {}
    std::unique_ptr<wbem::InstanceCursor> open() override { return std::make_unique<ListCursor>(instances_); }

private:
    std::vector<Instance> instances_;
};

class GeneratorCursor final : public wbem::InstanceCursor {
public:
    // The counter belongs to the caller and may be null; otherwise it must stay valid for as long
    // as cursors are read.
    GeneratorCursor(std::size_t count, std::size_t* produced) : count_(count), produced_(produced) {}
    bool next(Instance& instance) override {
        if (at_ == count_)
            return false;
        const std::uint64_t id = at_++;
        std::u16string name = u"Item";
        // Decimal digits are ASCII, so widening each char gives the right UTF-16 unit: id 12
        // becomes "Item12".
        for (char c : std::to_string(id))
            name.push_back(static_cast<char16_t>(c));
        instance.values.reserve(4);
        instance.set(u"Id", CimValue::unsignedInteger(id));
        instance.set(u"Name", CimValue::text(std::move(name)));
        instance.set(u"Payload", CimValue::text(std::u16string(64, u'p')));
        // The cast comes before the product to keep the arithmetic signed: id 2 gives -6, where an
        // unsigned product would wrap round to a huge number.
        instance.set(u"Value", CimValue::integer(static_cast<std::int64_t>(id) * -3));
        // Counted only once the instance is complete; the call that reports the end adds nothing.
        if (produced_ != nullptr)
            ++*produced_;
        return true;
    }

private:
    std::size_t count_;
    std::size_t* produced_;
    std::size_t at_ = 0;
};

// All cursors opened here share one counter that is not reset between them: with a count of 3, two
// full enumerations add 6.
class GeneratorProvider final : public wbem::Provider {
public:
    GeneratorProvider(std::size_t count, std::size_t* produced) : count_(count), produced_(produced) {}
    std::unique_ptr<wbem::InstanceCursor> open() override {
        return std::make_unique<GeneratorCursor>(count_, produced_);
    }

private:
    std::size_t count_;
    std::size_t* produced_;
};

// Instances shaped like the live classes: mostly text, some of it to
// escape and some beyond ASCII, arrays, a reference and a few numbers.
class LiveShapedCursor final : public wbem::InstanceCursor {
public:
    explicit LiveShapedCursor(std::size_t count) : count_(count) {}
    bool next(Instance& instance) override {
        if (at_ == count_)
            return false;
        const std::uint64_t id = at_++;
        // The longest 64-bit value has 20 digits, so to_chars cannot run out of room and its error
        // code needs no check. It writes no terminator, which is why the length is taken from the
        // returned pointer.
        char digits[24];
        const auto written = std::to_chars(digits, digits + sizeof digits, id).ptr - digits;
        std::u16string number(digits, digits + written);
        // Texts built the way a provider builds them from what it reads.
        const auto text = [&number](std::u16string_view before, std::u16string_view after = {}) {
            std::u16string t;
            t.reserve(before.size() + number.size() + after.size());
            t.append(before).append(number).append(after);
            return CimValue::text(std::move(t));
        };
        // Same construction as text, but it yields a bare Scalar, the element type of an array,
        // instead of a whole CimValue.
        const auto element = [&number](std::u16string_view before) {
            std::u16string t;
            t.reserve(before.size() + number.size());
            t.append(before).append(number);
            return CimValue::Scalar(std::move(t));
        };
        // The twelve values set below carry the names declared for kLiveShaped in
        // addFixtureClasses; a property added or renamed there has to change here too.
        instance.values.reserve(12);
        // The bare decimal index is the key, so no two instances of one enumeration share a
        // Handle.
        instance.set(u"Handle", CimValue::text(number));
        instance.set(u"Name", text(u"worker-"));
        instance.set(u"Caption", text(u"Dienst f\u00fcr \u00dcberwachung \u2014 Kn\u00f6del-"));
        instance.set(u"CommandLine", text(u"/usr/lib/worker --config=\"/etc/worker/",
                                          u".conf\" --filter='a<b && c>d' --log-level=info --threads=4"));
        instance.set(u"ExecutablePath", text(u"/usr/lib/worker/bin/worker-"));
        instance.set(u"Description", text(u"Runs the scheduled jobs of queue ",
                                          u" for the accounts team & others; restarts on failure, writes "
                                          u"<status> lines to the \"journal\" and keeps 5 generations."));
        CimValue::Array environment;
        environment.reserve(5);
        environment.emplace_back(u"PATH=/usr/local/bin:/usr/bin:/bin");
        environment.emplace_back(u"LANG=de_DE.UTF-8");
        environment.push_back(element(u"HOME=/var/lib/worker-"));
        environment.emplace_back(u"OPTS=--x=1 & --y=\"2\"");
        environment.emplace_back(u"GREETING=Gr\u00fc\u00df Gott");
        instance.set(u"Environment", CimValue::array(std::move(environment)));
        // The remainder keeps the third port between 8000 and 8999, inside the declared uint16 for
        // any id: id 1234 gives 8234.
        instance.set(u"Ports", CimValue::array({CimValue::Scalar(std::uint64_t{80}),
                                                CimValue::Scalar(std::uint64_t{443}),
                                                CimValue::Scalar(static_cast<std::uint64_t>(8000 + id % 1000))}));
        // Names the one Fixture_Base instance that addHierarchy provides, Id "b1" with Sub 7, so
        // the three places must change together.
        instance.set(u"Owner", CimValue::text(u"Fixture_Base.Id=\"b1\",Sub=\"7\""));
        // Starts at 1 for id 0; the property is declared uint32, so ids up to 4294967294 fit.
        instance.set(u"ProcessId", CimValue::unsignedInteger(id + 1));
        // Grows by 151552 for each instance: id 0 gives 151552 and id 1 gives 303104.
        instance.set(u"WorkingSetSize", CimValue::unsignedInteger((id + 1) * 4096 * 37));
        instance.set(u"CreationDate", CimValue::text(u"20260102030405.123456+060"));
        return true;
    }

private:
    std::size_t count_;
    std::size_t at_ = 0;
};

class LiveShapedProvider final : public wbem::Provider {
public:
    explicit LiveShapedProvider(std::size_t count) : count_(count) {}
    std::unique_ptr<wbem::InstanceCursor> open() override { return std::make_unique<LiveShapedCursor>(count_); }

private:
    std::size_t count_;
};

struct TypeName {
    std::u16string_view suffix;
    CIMTYPE type;
};

// Drives both the definition and the "full" instance in addAllTypes, so a new row extends the two
// together, and row order is property order. A new type also needs a case in fullScalar, because
// fullArray dereferences the scalar it gets without a check.
constexpr TypeName kTypes[] = {
    {u"S8", CIM_SINT8},     {u"U8", CIM_UINT8},         {u"S16", CIM_SINT16},  {u"U16", CIM_UINT16},
    {u"S32", CIM_SINT32},   {u"U32", CIM_UINT32},       {u"S64", CIM_SINT64},  {u"U64", CIM_UINT64},
    {u"R32", CIM_REAL32},   {u"R64", CIM_REAL64},       {u"Bool", CIM_BOOLEAN}, {u"Str", CIM_STRING},
    {u"Dt", CIM_DATETIME},  {u"Ref", CIM_REFERENCE},    {u"C16", CIM_CHAR16},  {u"Obj", CIM_OBJECT},
};

// Integers of every width travel as 64-bit payloads, signed or unsigned, and dates, references,
// characters and objects as text. The exact CIM type is therefore not in the value; it is declared
// in the class's PropertyDefinition.
CimValue fullScalar(CIMTYPE type) {
    switch (type) {
    case CIM_SINT8:
        return CimValue::integer(kFullS8);
    case CIM_UINT8:
        return CimValue::unsignedInteger(kFullU8);
    case CIM_SINT16:
        return CimValue::integer(kFullS16);
    case CIM_UINT16:
        return CimValue::unsignedInteger(kFullU16);
    case CIM_SINT32:
        return CimValue::integer(kFullS32);
    case CIM_UINT32:
        return CimValue::unsignedInteger(kFullU32);
    case CIM_SINT64:
        return CimValue::integer(kFullS64);
    case CIM_UINT64:
        return CimValue::unsignedInteger(kFullU64);
    case CIM_REAL32:
        return CimValue::real(static_cast<double>(kFullR32));
    case CIM_REAL64:
        return CimValue::real(kFullR64);
    case CIM_BOOLEAN:
        return CimValue::boolean(true);
    case CIM_STRING:
        return CimValue::text(std::u16string(kFullStr));
    case CIM_DATETIME:
        return CimValue::text(std::u16string(kFullDt));
    case CIM_REFERENCE:
        return CimValue::text(std::u16string(kFullRef));
    case CIM_CHAR16:
        return CimValue::text(std::u16string(1, kFullC16));
    case CIM_OBJECT:
        return CimValue::text(std::u16string(kBase));
    default:
        return {};
    }
}

// Builds a two-element array whose first element is the payload of fullScalar for the same type,
// so the scalar and array properties can be checked against the same constant.
CimValue fullArray(CIMTYPE type) {
    const CimValue first = fullScalar(type);
    CimValue::Array elements{*first.scalar()};
    // A second element tells order and the element payload apart.
    switch (type) {
    case CIM_BOOLEAN:
        elements.emplace_back(false);
        break;
    case CIM_STRING:
        elements.emplace_back(std::u16string(u"second"));
        break;
    case CIM_SINT8:
    case CIM_SINT16:
    case CIM_SINT32:
    case CIM_SINT64:
        // The explicit int64_t keeps the second element in the same signed payload kind as the
        // first: S8 gives {-5, 1}.
        elements.emplace_back(std::int64_t{1});
        break;
    default:
        // Unsigned, real, date, reference, character and object arrays repeat the first value, so
        // U8 gives {255, 255}.
        elements.push_back(*first.scalar());
        break;
    }
    return CimValue::array(std::move(elements));
}

// Declares 34 properties: the key, 16 scalars, 16 arrays and Nothing, in that order. The scalar
// and array loops are separate so that all scalars come before the first array.
bool addAllTypes(wbem::Repository& repository) {
    ClassDefinition definition{std::u16string(kAllTypes), u"", {{u"Name", CIM_STRING, true}}};
    for (const TypeName& t : kTypes)
        definition.properties.push_back(PropertyDefinition{std::u16string(t.suffix), t.type, false});
    for (const TypeName& t : kTypes)
        definition.properties.push_back(PropertyDefinition{u"Arr" + std::u16string(t.suffix), t.type | CIM_FLAG_ARRAY, false});
    // Neither instance below sets this one, so it has no value even in "full".
    definition.properties.push_back(PropertyDefinition{u"Nothing", CIM_STRING, false});
    if (!repository.addClass(std::move(definition)))
        return false;
    Instance full;
    full.set(u"Name", CimValue::text(u"full"));
    for (const TypeName& t : kTypes) {
        full.set(std::u16string(t.suffix), fullScalar(t.type));
        full.set(u"Arr" + std::u16string(t.suffix), fullArray(t.type));
    }
    // Only the key is set, which leaves the other 33 properties without a value.
    Instance nulls;
    nulls.set(u"Name", CimValue::text(u"nulls"));
    return repository.addProvider(kAllTypes, listProvider({std::move(full), std::move(nulls)}));
}

// Sets just the three properties Fixture_Base declares; callers add those of the derived classes
// themselves.
Instance hierarchyInstance(std::u16string id, std::uint64_t sub) {
    Instance instance;
    instance.set(u"Id", CimValue::text(std::move(id)));
    instance.set(u"Sub", CimValue::unsignedInteger(sub));
    instance.set(u"Label", CimValue::text(u"label"));
    return instance;
}

bool addHierarchy(wbem::Repository& repository) {
    // Each class names its parent, so the order runs from base to leaf, and || stops at the first
    // refusal. The keys are declared as Sub, then Id, with Label between them, while kFullRef
    // writes Id first.
    if (!repository.addClass(ClassDefinition{std::u16string(kBase),
                                       u"",
                                       {{u"Sub", CIM_UINT32, true}, {u"Label", CIM_STRING, false}, {u"Id", CIM_STRING, true}}}) ||
        !repository.addClass(ClassDefinition{std::u16string(kDerived), std::u16string(kBase), {{u"Extra", CIM_SINT32, false}}}) ||
        !repository.addClass(ClassDefinition{std::u16string(kLeaf), std::u16string(kDerived), {{u"Depth", CIM_UINT8, false}}}))
        return false;
    Instance derived = hierarchyInstance(u"d1", 2);
    derived.set(u"Extra", CimValue::integer(-1));
    Instance leaf = hierarchyInstance(u"l1", 3);
    leaf.set(u"Extra", CimValue::integer(5));
    leaf.set(u"Depth", CimValue::unsignedInteger(2));
    // Each provider lists only the instances of its own class: "d1" and "l1" are not repeated in
    // the list for Fixture_Base.
    return repository.addProvider(kBase, listProvider({hierarchyInstance(u"b1", 7)})) &&
           repository.addProvider(kDerived, listProvider({std::move(derived)})) &&
           repository.addProvider(kLeaf, listProvider({std::move(leaf)}));
}

} // namespace

std::unique_ptr<wbem::Provider> listProvider(std::vector<Instance> instances) {
    return std::make_unique<ListProvider>(std::move(instances));
}

std::unique_ptr<wbem::Provider> generatorProvider(std::size_t count, std::size_t* produced) {
    return std::make_unique<GeneratorProvider>(count, produced);
}

bool addFixtureClasses(wbem::Repository& repository, std::size_t generated, std::size_t* produced,
                       std::size_t liveShaped) {
    // The && chain runs left to right and ends at the first refusal; what was added before that
    // stays in the repository. kUnprovided gets a class and deliberately no addProvider call,
    // unlike kEmpty, whose provider has an empty list.
    return addAllTypes(repository) && addHierarchy(repository) &&
           repository.addClass(ClassDefinition{std::u16string(kEmpty), u"", {{u"Name", CIM_STRING, true}}}) &&
           repository.addProvider(kEmpty, listProvider({})) &&
           repository.addClass(ClassDefinition{std::u16string(kUnprovided), u"", {{u"Name", CIM_STRING, true}}}) &&
           repository.addClass(ClassDefinition{std::u16string(kGenerated),
                                         u"",
                                         {{u"Id", CIM_UINT32, true},
                                          {u"Name", CIM_STRING, false},
                                          {u"Payload", CIM_STRING, false},
                                          {u"Value", CIM_SINT64, false}}}) &&
           repository.addProvider(kGenerated, generatorProvider(generated, produced)) &&
           repository.addClass(ClassDefinition{std::u16string(kLiveShaped),
                                               u"",
                                               {{u"Handle", CIM_STRING, true},
                                                {u"Name", CIM_STRING, false},
                                                {u"Caption", CIM_STRING, false},
                                                {u"CommandLine", CIM_STRING, false},
                                                {u"ExecutablePath", CIM_STRING, false},
                                                {u"Description", CIM_STRING, false},
                                                {u"Environment", CIM_STRING | CIM_FLAG_ARRAY, false},
                                                {u"Ports", CIM_UINT16 | CIM_FLAG_ARRAY, false},
                                                {u"Owner", CIM_REFERENCE, false},
                                                {u"ProcessId", CIM_UINT32, false},
                                                {u"WorkingSetSize", CIM_UINT64, false},
                                                {u"CreationDate", CIM_DATETIME, false}}}) &&
           repository.addProvider(kLiveShaped, std::make_unique<LiveShapedProvider>(liveShaped));
}

} // namespace zv::fixtures
