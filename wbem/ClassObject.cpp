/*
 * Presents one instance through IWbemClassObject, by name with Get or one by one with
 * BeginEnumeration and Next. Both routes turn a request into a position in a single index space,
 * system properties first and the class's after them, and end in readProperty. The constructor
 * fixes the class's values in the model's order and they are encoded on each read, while system
 * values are worked out on demand. The object keeps a reference to the model and a view of the
 * server name, so both must outlive it.
 */
#include "wbem/ClassObject.h"

#include <new>
#include <utility>

#include "wbem/HostRules.h"
#include "wbem/Names.h"
#include "wbem/ObjectPath.h"
#include "wbem/VariantEncoding.h"

namespace zv::wbem {

namespace {

// In the order the real service enumerates them.
constexpr std::u16string_view kSystemProperties[] = {
    u"__GENUS",          u"__CLASS",      u"__SUPERCLASS", u"__DYNASTY",   u"__RELPATH",
    u"__PROPERTY_COUNT", u"__DERIVATION", u"__SERVER",     u"__NAMESPACE", u"__PATH",
};
constexpr std::size_t kSystemCount = std::size(kSystemProperties);
// Positions in the list above.
enum SystemProperty : std::size_t {
    // The enumerators and the list must change together, since readSystemProperty switches on a
    // name's position in the list.
    kGenus,
    kClass,
    kSuperclass,
    kDynasty,
    kRelativePath,
    kPropertyCount,
    kDerivation,
    kServer,
    kNamespaceName,
    kPath,
};
constexpr LONG kGenusInstance = 2;

void putText(VARIANT* value, std::u16string_view text) {
    value->bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    value->vt = value->bstrVal != nullptr ? VT_BSTR : VT_NULL;
}

void putTextArray(VARIANT* value, const std::vector<std::u16string>& texts) {
    SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(texts.size()));
    if (array == nullptr)
        return;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        LONG index = static_cast<LONG>(i);
        if (SafeArrayPutElement(array, &index, const_cast<OLECHAR*>(texts[i].c_str())) < 0) {
            SafeArrayDestroy(array);
            return;
        }
    }
    // Set only once every element is in, so a failure on the way leaves the VT_NULL that
    // readProperty put there. An empty list gives an array of no elements, not a null.
    value->vt = VT_ARRAY | VT_BSTR;
    value->parray = array;
}

} // namespace

ClassObject* ClassObject::create(const ClassModel& model, Instance instance, ObjectSite site) {
    return new (std::nothrow) ClassObject(model, std::move(instance), site);
}

ClassObject::ClassObject(const ClassModel& model, Instance instance, ObjectSite site)
    : model_(model), values_(model.properties.size()), site_(site) {
    // Which properties have their value: on the stack for all but the
    // largest classes.
    constexpr std::size_t kFewProperties = 64;
    bool few[kFewProperties] = {};
    std::vector<bool> many(values_.size() > kFewProperties ? values_.size() : 0);
    // Marks a property as set and tells whether it already was. It needs an index below
    // values_.size(), which also guarantees that many is sized whenever at is 64 or more.
    const auto seen = [&](std::size_t at) {
        if (at < kFewProperties)
            return std::exchange(few[at], true);
        const bool before = many[at];
        many[at] = true;
        return before;
    };
    // With A, B and C declared and only A and C given, A matches at position 0, while C is
    // compared with B at position 1 and then found by name at 2. A property without a value keeps
    // its default CimValue.
    std::size_t position = 0;
    for (auto& [name, value] : instance.values) {
        // Providers mostly give the values in declared order.
        const std::size_t at = position < values_.size() && sameName(model.properties[position].name, name)
                                   ? position
                                   : model.find(name);
        ++position;
        // A property the class does not declare is dropped; the first value wins.
        if (at < values_.size() && !seen(at))
            values_[at] = std::move(value);
    }
}

std::size_t ClassObject::propertyCount() const {
    return kSystemCount + model_.properties.size();
}

std::u16string_view ClassObject::propertyName(std::size_t index) const {
    return index < kSystemCount ? kSystemProperties[index] : std::u16string_view(model_.properties[index - kSystemCount].name);
}

std::size_t ClassObject::findProperty(std::u16string_view name) const {
    for (std::size_t i = 0; i < propertyCount(); ++i)
        if (sameName(propertyName(i), name))
            return i;
    return propertyCount();
}

const std::u16string* ClassObject::relativePathOnce() const {
    // __RELPATH and __PATH both need it; the values do not change.
    if (!relativeKnown_) {
        hasRelative_ = relativePath(model_, values_, relative_);
        // Set even when there is no path, so that a missing one is not worked out again.
        relativeKnown_ = true;
    }
    return hasRelative_ ? &relative_ : nullptr;
}

// Expects value to hold VT_NULL on entry: a root class has no superclass and an object may have no
// path, and those cases leave it alone while the type is still reported.
void ClassObject::readSystemProperty(std::size_t index, VARIANT* value, CIMTYPE* type) const {
    CIMTYPE cimType = CIM_STRING;
    switch (index) {
    case kGenus:
        cimType = CIM_SINT32;
        value->vt = VT_I4;
        value->lVal = kGenusInstance;
        break;
    case kClass:
        putText(value, model_.name);
        break;
    case kSuperclass:
        if (!model_.superclass.empty())
            putText(value, model_.superclass);
        break;
    case kDynasty:
        putText(value, model_.dynasty);
        break;
    case kRelativePath:
        if (const std::u16string* relative = relativePathOnce())
            putText(value, *relative);
        break;
    case kPropertyCount:
        cimType = CIM_SINT32;
        value->vt = VT_I4;
        value->lVal = static_cast<LONG>(model_.properties.size());
        break;
    case kDerivation:
        cimType = CIM_STRING | CIM_FLAG_ARRAY;
        putTextArray(value, model_.derivation);
        break;
    case kServer:
        putText(value, site_.server);
        break;
    case kNamespaceName:
        putText(value, kNamespace);
        break;
    case kPath:
        if (const std::u16string* relative = relativePathOnce())
            putText(value, fullPath(site_.server, *relative));
        break;
    default:
        break;
    }
    if (type != nullptr)
        *type = cimType;
}

void ClassObject::readProperty(std::size_t index, VARIANT* value, CIMTYPE* type, LONG* flavor) const {
    if (index < kSystemCount) {
        // readSystemProperty needs somewhere to write even when the caller wants only the type or
        // flavor.
        Variant scratch;
        VARIANT* target = value != nullptr ? value : scratch.get();
        // VariantInit overwrites without freeing, so the caller must pass a VARIANT that owns
        // nothing.
        VariantInit(target);
        target->vt = VT_NULL;
        readSystemProperty(index, target, type);
        if (flavor != nullptr)
            *flavor = WBEM_FLAVOR_ORIGIN_SYSTEM;
        return;
    }
    const PropertyModel& property = model_.properties[index - kSystemCount];
    if (flavor != nullptr)
        *flavor = property.inherited ? WBEM_FLAVOR_ORIGIN_PROPAGATED : WBEM_FLAVOR_ORIGIN_LOCAL;
    if (type != nullptr)
        *type = property.type;
    if (value != nullptr)
        encodeValue(values_[index - kSystemCount], property.type, EncodeSite{site_.server, site_.repository}, value);
}

// Leaves the enumeration state alone, so it may be called between two calls of Next. Each output
// pointer may be null.
HRESULT ClassObject::Get(const OLECHAR* name, LONG flags, VARIANT* value, CIMTYPE* type, LONG* flavor) {
    if (name == nullptr || flags != 0)
        return WBEM_E_INVALID_PARAMETER;
    const std::size_t index = findProperty(name);
    if (index == propertyCount())
        return WBEM_E_NOT_FOUND;
    readProperty(index, value, type, flavor);
    return WBEM_S_NO_ERROR;
}

// Starts over even when an enumeration is under way. For a class with three properties, flags 0
// covers indexes 0 to 12, system-only 0 to 9 and non-system-only 10 to 12; Next works out the
// matching end.
HRESULT ClassObject::BeginEnumeration(LONG flags) {
    if (flags != 0 && flags != WBEM_FLAG_SYSTEM_ONLY && flags != WBEM_FLAG_NONSYSTEM_ONLY)
        return WBEM_E_INVALID_PARAMETER;
    enumerating_ = true;
    enumFlags_ = flags;
    position_ = flags == WBEM_FLAG_NONSYSTEM_ONLY ? kSystemCount : 0;
    delivered_ = 0;
    return WBEM_S_NO_ERROR;
}

HRESULT ClassObject::Next(LONG flags, BSTR* name, VARIANT* value, CIMTYPE* type, LONG* flavor) {
    // Cleared before the checks, so the caller finds no stale pointer after a failure or at the
    // end.
    if (name != nullptr)
        *name = nullptr;
    if (flags != 0)
        return WBEM_E_INVALID_PARAMETER;
    if (!enumerating_)
        return WBEM_E_UNEXPECTED;
    const std::size_t end = enumFlags_ == WBEM_FLAG_SYSTEM_ONLY ? kSystemCount : propertyCount();
    // WBEM_S_NO_MORE_DATA is a success code, so a caller's loop has to compare against it to stop.
    if (position_ >= end)
        return WBEM_S_NO_MORE_DATA;
    const std::size_t index = position_++;
    ++delivered_;
    if (name != nullptr) {
        const std::u16string_view text = propertyName(index);
        *name = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        if (*name == nullptr)
            return WBEM_E_OUT_OF_MEMORY;
    }
    readProperty(index, value, type, flavor);
    return WBEM_S_NO_ERROR;
}

// Next returns WBEM_E_UNEXPECTED from here until another BeginEnumeration, which sets position and
// flags anew.
HRESULT ClassObject::EndEnumeration() {
    enumerating_ = false;
    return WBEM_S_NO_ERROR;
}

} // namespace zv::wbem
