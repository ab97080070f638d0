#pragma once
// One instance as the caller sees it: system properties first, then the
// class's own, the inherited ones first.

#include <string>
#include <string_view>
#include <vector>

#include "platform/Wmi.h"
#include "wbem/ComObject.h"
#include "wbem/ClassModel.h"

namespace zv::wbem {

class Repository;

struct ObjectSite {
    std::u16string_view server;
    const Repository* repository = nullptr;
};

class ClassObject final : public ComObject<IWbemClassObject> {
public:
    // nullptr when memory runs out. Takes the instance's values.
    static ClassObject* create(const ClassModel& model, Instance instance, ObjectSite site);

    HRESULT Get(const OLECHAR* name, LONG flags, VARIANT* value, CIMTYPE* type, LONG* flavor) override;
    HRESULT BeginEnumeration(LONG flags) override;
    HRESULT Next(LONG flags, BSTR* name, VARIANT* value, CIMTYPE* type, LONG* flavor) override;
    HRESULT EndEnumeration() override;

private:
    ClassObject(const ClassModel& model, Instance instance, ObjectSite site);
    ~ClassObject() override = default;

    // Index over the system properties and then the class's properties.
    std::size_t propertyCount() const;
    std::u16string_view propertyName(std::size_t index) const;
    std::size_t findProperty(std::u16string_view name) const;
    void readProperty(std::size_t index, VARIANT* value, CIMTYPE* type, LONG* flavor) const;
    void readSystemProperty(std::size_t index, VARIANT* value, CIMTYPE* type) const;
    // The object's relative path, nullptr when it has none.
    const std::u16string* relativePathOnce() const;

    const ClassModel& model_;
    std::vector<CimValue> values_; // by property index of the model
    ObjectSite site_;
    bool enumerating_ = false;
    LONG enumFlags_ = 0;
    std::size_t position_ = 0;
    ULONG delivered_ = 0;
    mutable bool relativeKnown_ = false;
    mutable bool hasRelative_ = false;
    mutable std::u16string relative_;
};

} // namespace zv::wbem
