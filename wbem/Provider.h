#pragma once
// How classes and their instances enter the embedded management service.
// A provider produces the instances of exactly one class, one at a time,
// only when the service asks for the next one.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/Wmi.h"

namespace zv::wbem {

struct PropertyDefinition {
    std::u16string name;
    CIMTYPE type = CIM_STRING; // CIM_FLAG_ARRAY for arrays
    bool key = false;
};

// A class with its own properties in declared order; inherited ones come
// from the superclass.
struct ClassDefinition {
    std::u16string name;
    std::u16string superclass; // empty for a root class
    std::vector<PropertyDefinition> properties;
};

// A value as a provider knows it. The service encodes it into the variant
// type that the property's CIM type travels as.
class CimValue {
public:
    using Scalar = std::variant<std::int64_t, std::uint64_t, double, bool, std::u16string>;
    using Array = std::vector<Scalar>;

    CimValue() = default; // null
    static CimValue null() { return {}; }
    static CimValue integer(std::int64_t v) { return CimValue(Scalar(v)); }
    static CimValue unsignedInteger(std::uint64_t v) { return CimValue(Scalar(v)); }
    static CimValue real(double v) { return CimValue(Scalar(v)); }
    static CimValue boolean(bool v) { return CimValue(Scalar(v)); }
    // Also for datetime, reference and char16 given as text.
    static CimValue text(std::u16string v) { return CimValue(Scalar(std::move(v))); }
    static CimValue array(Array elements) {
        CimValue value;
        value.value_ = std::move(elements);
        return value;
    }

    bool isNull() const { return std::holds_alternative<std::monostate>(value_); }
    bool isArray() const { return std::holds_alternative<Array>(value_); }
    const Scalar* scalar() const { return std::get_if<Scalar>(&value_); }
    const Array* elements() const { return std::get_if<Array>(&value_); }

private:
    explicit CimValue(Scalar s) : value_(std::move(s)) {}
    std::variant<std::monostate, Scalar, Array> value_;
};

// One instance: values by property name. A property without a value here
// is null.
struct Instance {
    std::vector<std::pair<std::u16string, CimValue>> values;

    void set(std::u16string name, CimValue value) { values.emplace_back(std::move(name), std::move(value)); }
};

class InstanceCursor {
public:
    virtual ~InstanceCursor() = default;
    // Fills the next instance; false at the end.
    virtual bool next(Instance& instance) = 0;
};

class Provider {
public:
    virtual ~Provider() = default;
    // A fresh cursor over the class's current instances.
    virtual std::unique_ptr<InstanceCursor> open() = 0;
};

} // namespace zv::wbem
