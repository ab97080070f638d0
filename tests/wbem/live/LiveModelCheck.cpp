/*
 * Tests an instance against the declared class model and returns the reason for the first mismatch
 * as text, or an empty string when it fits. The class is first flattened by effectiveProperties(),
 * which merges the properties along the superclass chain. modelMismatch() then goes over the
 * values for name, shape and type, and after that over the keys. keyText() uses the same flattened
 * list to give an instance a text by which duplicates are found.
 */
#include "LiveModelCheck.h"

#include <algorithm>
#include <map>

#include "LiveFixture.h"
#include "wbem/live/LiveClassTable.h"

namespace zv::test {
using namespace zv::wbem;
using namespace zv::wbem::live;

std::vector<PropertyDefinition> effectiveProperties(const std::u16string& className) {
    const std::vector<ClassDefinition> definitions = liveClassDefinitions();
    std::vector<const ClassDefinition*> chain;
    std::u16string name = className;
    // Climbs until a class has no superclass. This ends only if the chain has no cycle, which
    // holds when superclasses are defined before their subclasses.
    while (!name.empty()) {
        auto it = std::find_if(definitions.begin(), definitions.end(), [&](const ClassDefinition& s) { return s.name == name; });
        // An unknown class, or one with an unknown superclass, gives an empty list and no partial
        // one. modelMismatch() reports that as an unknown class.
        if (it == definitions.end())
            return {};
        // The pointers refer to elements of definitions, so that vector must stay alive and
        // unchanged until the merge below is done.
        chain.push_back(&*it);
        name = it->superclass;
    }
    // The topmost class must come first, so that a subclass is merged later and its declaration
    // wins.
    std::reverse(chain.begin(), chain.end());
    std::vector<PropertyDefinition> properties;
    for (const ClassDefinition* definition : chain)
        for (const PropertyDefinition& p : definition->properties) {
            auto same = std::find_if(properties.begin(), properties.end(),
                                     [&](const PropertyDefinition& q) { return q.name == p.name; });
            // A property declared again keeps its inherited place but takes the new type and key
            // flag. Appending it would list it twice and change the order of the keys.
            if (same != properties.end())
                *same = p;
            else
                properties.push_back(p);
        }
    return properties;
}

bool isDmtfDateTime(const std::u16string& t) {
    // The form is 14 digits, a point, 6 digits, a sign and 3 digits, as in
    // 20231114231320.250000+060. The length is tested first so that positions 14 and 21 exist.
    // Intervals, which have a colon at position 21, are refused.
    if (t.size() != 25 || t[14] != u'.' || (t[21] != u'+' && t[21] != u'-'))
        return false;
    for (std::size_t i = 0; i < t.size(); ++i)
        if (i != 14 && i != 21 && (t[i] < u'0' || t[i] > u'9'))
            return false;
    return true;
}

namespace {

std::string scalarMismatch(CIMTYPE base, const CimValue::Scalar& s) {
    switch (base) {
    case CIM_UINT8:
    case CIM_UINT16:
    case CIM_UINT32:
    case CIM_UINT64: {
        const auto* u = std::get_if<std::uint64_t>(&s);
        if (u == nullptr)
            return "not unsigned";
        // Values are held in 64 bits whatever their declared type, so the width has to be checked
        // here: 65536 is out of range for CIM_UINT16 but fits CIM_UINT32.
        const std::uint64_t max = base == CIM_UINT8 ? 0xFFu : base == CIM_UINT16 ? 0xFFFFu
                                                          : base == CIM_UINT32 ? 0xFFFFFFFFu
                                                                               : ~std::uint64_t{0};
        return *u <= max ? "" : "out of range";
    }
    case CIM_SINT8:
    case CIM_SINT16:
    case CIM_SINT32:
    case CIM_SINT64: {
        const auto* i = std::get_if<std::int64_t>(&s);
        if (i == nullptr)
            return "not signed";
        const std::int64_t max = base == CIM_SINT8 ? 127 : base == CIM_SINT16 ? 32767
                                                         : base == CIM_SINT32 ? 2147483647
                                                                              : INT64_MAX;
        // The lower limit is worked out as -max - 1, giving -128 for CIM_SINT8. For 64 bits it
        // gives the smallest value without overflowing, which negating max + 1 would not.
        return (*i <= max && *i >= -max - 1) ? "" : "out of range";
    }
    case CIM_REAL32:
    case CIM_REAL64:
        return std::holds_alternative<double>(s) ? "" : "not real";
    case CIM_BOOLEAN:
        return std::holds_alternative<bool>(s) ? "" : "not boolean";
    case CIM_DATETIME: {
        // Dates are held as text, so the kind alone would not tell them from a plain string and
        // the form is checked too.
        const auto* t = std::get_if<std::u16string>(&s);
        return t != nullptr && isDmtfDateTime(*t) ? "" : "not a DMTF datetime";
    }
    case CIM_STRING:
    case CIM_REFERENCE:
        return std::holds_alternative<std::u16string>(s) ? "" : "not text";
    default:
        return "unexpected CIM type";
    }
}

} // namespace

std::string modelMismatch(const std::u16string& className, const Instance& instance) {
    const std::vector<PropertyDefinition> properties = effectiveProperties(className);
    if (properties.empty())
        return "unknown class " + u8(className);
    std::map<std::u16string, int> seen;
    for (const auto& [name, value] : instance.values) {
        // Nulls count here too, so setting a property to null and then to a value is a mismatch.
        if (++seen[name] > 1)
            return u8(name) + " set twice";
        auto p = std::find_if(properties.begin(), properties.end(), [&](const PropertyDefinition& q) { return q.name == name; });
        if (p == properties.end())
            return u8(name) + " is not a property of " + u8(className);
        // Null fits any type. For a key it is still wrong, which the second loop finds.
        if (value.isNull())
            continue;
        // The array flag is a bit in the type, so it is masked out to leave the element type for
        // scalarMismatch().
        const CIMTYPE base = p->type & ~CIM_FLAG_ARRAY;
        const bool isArray = (p->type & CIM_FLAG_ARRAY) != 0;
        if (isArray != value.isArray())
            return u8(name) + (isArray ? " is not an array" : " is an array");
        if (const CimValue::Array* elements = value.elements()) {
            for (const auto& e : *elements)
                if (auto why = scalarMismatch(base, e); !why.empty())
                    return u8(name) + " element " + why;
        } else if (const CimValue::Scalar* scalar = value.scalar()) {
            if (auto why = scalarMismatch(base, *scalar); !why.empty())
                return u8(name) + " " + why;
        }
    }
    // A second pass is needed because a key that was not set does not occur among the values. One
    // that is absent and one that is null give the same message.
    for (const PropertyDefinition& p : properties) {
        if (!p.key)
            continue;
        auto v = std::find_if(instance.values.begin(), instance.values.end(),
                              [&](const auto& nv) { return nv.first == p.name; });
        if (v == instance.values.end() || v->second.isNull())
            return "key " + u8(p.name) + " is null";
    }
    return "";
}

std::string keyText(const std::u16string& className, const Instance& instance) {
    std::string text;
    // Goes by the order of the model and not of the instance, so equal keys give equal text
    // however the provider orders its values. An example is
    // CreationClassName=t:ZVX_ComputerSystem;Name=t:fixhost;
    for (const PropertyDefinition& p : effectiveProperties(className)) {
        if (!p.key)
            continue;
        for (const auto& [name, value] : instance.values)
            if (name == p.name)
                text += u8(name) + "=" + describe(value) + ";";
    }
    return text;
}

} // namespace zv::test
