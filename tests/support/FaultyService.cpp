/*
 * Puts decorators between the capture and WMI that carry out a FaultPlan and record the calls in
 * it. faultyComCalls() swaps three entry points; the replaced createInstance wraps the context and
 * the locator, the locator wraps the services it connects, those wrap their enumerators, and these
 * wrap each object they deliver. Each decorator holds one reference to the object behind it and a
 * plain reference to the shared plan, so the plan must outlive them all. Nothing here locks the
 * plan.
 */
#include "support/FaultyService.h"

#include <string>
#include <utility>
#include <vector>

#include "wbem/ComObject.h"
#include "wbem/Names.h"
#include "wbem/QueryParser.h"

namespace zv::test {

namespace {

// Not owned. Null until faultyComCalls() has run; the three functions below then answer as the
// inner calls do.
FaultPlan* g_plan = nullptr;
// The calls the decorated ones go on to.
platform::ComCalls g_inner;

// One decorated interface: its own interface and IUnknown are the
// decorator; client security is answered by the decorator too when the
// object behind it answers it, so that blankets can be refused and recorded.
template <class Interface>
class Decorator : public wbem::ComObject<Interface, IClientSecurity> {
public:
    // Decides per interface whether the decorator or the object behind it answers. Interfaces
    // other than the decorated one, IUnknown and client security come straight from the inner
    // object, so calls through them are neither changed nor recorded.
    HRESULT QueryInterface(REFIID riid, void** ppvObject) override {
        if (ppvObject == nullptr)
            return E_POINTER;
        *ppvObject = nullptr;
        if (riid == IID_IClientSecurity) {
            // Asks the inner object just to learn whether it has client security; the reference
            // gained is released at once, as the caller gets the decorator's own interface. With
            // no inner object the decorator answers for itself.
            void* security = nullptr;
            const HRESULT hr = inner_ != nullptr ? inner_->QueryInterface(IID_IClientSecurity, &security) : S_OK;
            if (hr < 0)
                return hr;
            if (security != nullptr)
                static_cast<IClientSecurity*>(security)->Release();
        } else if (!(riid == IID_IUnknown || riid == wbem::interfaceId<Interface>())) {
            return inner_ != nullptr ? inner_->QueryInterface(riid, ppvObject) : E_NOINTERFACE;
        }
        return wbem::ComObject<Interface, IClientSecurity>::QueryInterface(riid, ppvObject);
    }

    // The proxy argument is left unnamed because the blanket has to be set on inner_, the real
    // proxy behind the decorator. A planned failure returns before that and leaves no record; a
    // planned status that is not negative has no effect.
    HRESULT SetBlanket(IUnknown*, DWORD dwAuthnSvc, DWORD dwAuthzSvc, OLECHAR* pServerPrincName, DWORD dwAuthnLevel,
                       DWORD dwImpLevel, void* pAuthInfo, DWORD dwCapabilities) override {
        if (plan_.proxyBlanket && *plan_.proxyBlanket < 0)
            return *plan_.proxyBlanket;
        const HRESULT hr = inner_ == nullptr ? S_OK
                                             : CoSetProxyBlanket(inner_, dwAuthnSvc, dwAuthzSvc, pServerPrincName,
                                                                 dwAuthnLevel, dwImpLevel, pAuthInfo, dwCapabilities);
        // Refused blankets are not recorded, so the plan's lookups return the last one that took
        // effect.
        if (hr >= 0)
            plan_.blankets.push_back(BlanketRecord{kind_, label_, sequence_,
                                                   wbem::blanketOf(dwAuthnSvc, dwAuthzSvc, pServerPrincName,
                                                                   dwAuthnLevel, dwImpLevel, pAuthInfo,
                                                                   dwCapabilities)});
        return hr;
    }

protected:
    // Takes over the caller's reference without AddRef; the destructor gives it back.
    Decorator(Interface* inner, FaultPlan& plan) : inner_(inner), plan_(plan) {}
    ~Decorator() override {
        if (inner_ != nullptr)
            inner_->Release();
    }

    Interface* inner_; // one reference, given by the creator; null for a stand-alone one
    FaultPlan& plan_;
    // FaultyEnumerator sets these three in its constructor, FaultyServices just the label. They
    // are copied into each blanket record.
    ProxyKind kind_ = ProxyKind::Namespace;
    std::u16string label_;
    std::size_t sequence_ = 0;
};

bool sameClass(const std::u16string& wanted, std::u16string_view actual) {
    return wanted.empty() || wbem::sameName(wanted, actual);
}

// Keeps its own list of the values that were set, because the records of ConnectServer and
// ExecQuery need them later.
class FaultyContext final : public Decorator<IWbemContext> {
public:
    FaultyContext(IWbemContext* inner, FaultPlan& plan) : Decorator(inner, plan) {}

    HRESULT SetValue(LPCWSTR wszName, LONG lFlags, VARIANT* pValue) override {
        const std::u16string_view name = oleView(wszName);
        HRESULT result = WBEM_S_NO_ERROR;
        bool planned = false;
        // There is no break, so the last matching entry of the plan wins.
        for (const auto& [faultName, status] : plan_.setValue)
            if (wszName != nullptr && wbem::sameName(faultName, name)) {
                result = status;
                planned = true;
            }
        // Only a planned failure keeps the call from the service. A planned status of zero or more
        // is replaced by the service's own result.
        if (!planned || result >= 0)
            result = inner_->SetValue(wszName, lFlags, pValue);
        // Stands in for a null value pointer, which is recorded as VT_EMPTY.
        VARIANT empty;
        VariantInit(&empty);
        const ContextValue described = describe(name, pValue != nullptr ? *pValue : empty);
        plan_.setValues.push_back(SetValueRecord{described, result});
        if (result >= 0) {
            // Setting a name again replaces its value, and the new one moves to the end of the
            // list. Failed calls are in setValues but not here.
            std::erase_if(values_, [&](const ContextValue& v) { return wbem::sameName(v.name, name); });
            values_.push_back(described);
        }
        return result;
    }

    const std::vector<ContextValue>& values() const { return values_; }
    IWbemContext* inner() const { return inner_; }

private:
    std::vector<ContextValue> values_;
};

// What a context carries, and the context to hand on to the service.
std::vector<ContextValue> valuesOf(IWbemContext* context) {
    // The cast yields null for a null context and for one that was not decorated here; both count
    // as carrying no values.
    const auto* ours = dynamic_cast<const FaultyContext*>(context);
    return ours != nullptr ? ours->values() : std::vector<ContextValue>{};
}
// The service gets back the context it made itself. The pointer is borrowed: no reference is
// added, and it lasts as long as the decorator holds its own.
IWbemContext* innerOf(IWbemContext* context) {
    const auto* ours = dynamic_cast<const FaultyContext*>(context);
    return ours != nullptr ? ours->inner() : context;
}

class FaultyClassObject final : public Decorator<IWbemClassObject> {
public:
    // Asks for the class name once, since the faults are chosen by the object's own class. This
    // needs an inner object. The first matching property fault is copied, so later changes to the
    // plan do not reach this object's enumeration.
    FaultyClassObject(IWbemClassObject* inner, FaultPlan& plan) : Decorator(inner, plan) {
        Variant name;
        if (inner_->Get(oleText(u"__CLASS"), 0, name.get(), nullptr, nullptr) >= 0 && name->vt == VT_BSTR)
            className_ = bstrView(name->bstrVal);
        for (const PropertyFault& f : plan_.properties)
            if (sameClass(f.className, className_)) {
                enumeration_ = f;
                break;
            }
    }

    HRESULT Get(LPCWSTR wszName, LONG lFlags, VARIANT* pVal, CIMTYPE* pType, LONG* plFlavor) override {
        const HRESULT hr = inner_->Get(wszName, lFlags, pVal, pType, plFlavor);
        if (hr >= 0)
            replaceValue(oleView(wszName), pVal, pType, plFlavor);
        return hr;
    }
    // The count starts anew with each enumeration, so a planned failure comes again at the same
    // property.
    HRESULT BeginEnumeration(LONG lEnumFlags) override {
        const HRESULT hr = inner_->BeginEnumeration(lEnumFlags);
        if (hr >= 0)
            delivered_ = 0;
        return hr;
    }
    // The inner object is asked first, so its end of data or its own error comes before the
    // planned one. With `after` = 2, two properties are delivered, the third is fetched and thrown
    // away, and the planned status is returned. An object with just two properties ends normally.
    HRESULT Next(LONG lFlags, BSTR* strName, VARIANT* pVal, CIMTYPE* pType, LONG* plFlavor) override {
        const HRESULT hr = inner_->Next(lFlags, strName, pVal, pType, plFlavor);
        if (hr != WBEM_S_NO_ERROR)
            return hr;
        if (enumeration_ && delivered_ >= enumeration_->after) {
            // The inner call has already filled the outputs. They are freed here because a caller
            // does not expect to own anything after a failure, and the name is nulled so that it
            // cannot be freed twice.
            if (strName != nullptr)
                SysFreeString(std::exchange(*strName, nullptr));
            if (pVal != nullptr)
                VariantClear(pVal);
            return enumeration_->status;
        }
        ++delivered_;
        // The fault is looked up by name, so a caller that does not ask for the name gets the
        // original value.
        if (strName != nullptr)
            replaceValue(bstrView(*strName), pVal, pType, plFlavor);
        return hr;
    }
    HRESULT EndEnumeration() override { return inner_->EndEnumeration(); }

private:
    // System properties keep their own values.
    void replaceValue(std::u16string_view property, VARIANT* value, CIMTYPE* type, LONG* flavor) const {
        if (flavor != nullptr && *flavor == WBEM_FLAVOR_ORIGIN_SYSTEM)
            return;
        // Catches system properties by name when the caller passed no flavor to check.
        if (property.starts_with(u"__"))
            return;
        // The first entry that matches and has a value applies; an entry without one is passed
        // over, even if it sets a type.
        for (const ValueFault& fault : plan_.values) {
            if (!sameClass(fault.className, className_) || !wbem::sameName(fault.property, property) ||
                fault.value == nullptr)
                continue;
            if (value != nullptr) {
                // The inner object's value has to be released before the copy goes in. If the copy
                // fails, the property reads as null.
                VariantClear(value);
                if (VariantCopy(value, fault.value->get()) < 0)
                    value->vt = VT_NULL;
            }
            if (type != nullptr && fault.type)
                *type = *fault.type;
            return;
        }
    }

    std::u16string className_;
    std::optional<PropertyFault> enumeration_;
    ULONG delivered_ = 0;
};

class FaultyEnumerator final : public Decorator<IEnumWbemClassObject> {
public:
    FaultyEnumerator(IEnumWbemClassObject* inner, FaultPlan& plan, std::u16string_view className,
                     std::u16string query)
        : Decorator(inner, plan) {
        kind_ = ProxyKind::Enumerator;
        label_ = std::move(query);
        // Numbers the enumerators from 0 in the order they are made; enumeratorBlanket() looks
        // them up by this number.
        sequence_ = plan_.enumeratorsHandedOut++;
        for (const EnumeratorFault& f : plan_.enumerators)
            if (sameClass(f.className, className)) {
                failure_ = f;
                break;
            }
    }

    // delivered_ runs on across a Reset, so a planned failure counts the objects of the
    // enumerator's whole life.
    HRESULT Reset() override { return inner_ != nullptr ? inner_->Reset() : WBEM_S_NO_ERROR; }
    HRESULT Next(LONG lTimeout, ULONG uCount, IWbemClassObject** apObjects, ULONG* puReturned) override {
        // Bad pointers are passed on so that the service gives its own error code; without a
        // service the usual one is returned below.
        if (inner_ != nullptr && (apObjects == nullptr || puReturned == nullptr))
            return inner_->Next(lTimeout, uCount, apObjects, puReturned);
        if (apObjects == nullptr || puReturned == nullptr)
            return WBEM_E_INVALID_PARAMETER;
        *puReturned = 0;
        // Without a service's enumerator behind it: an empty answer.
        if (inner_ == nullptr)
            return WBEM_S_FALSE;
        // Fetches one object at a time so that the failure can fall inside a batch. With `after` =
        // 3 and batches of 2, the first call gives two objects, the second gives one with
        // WBEM_S_FALSE, and the third returns the planned status. The timeout therefore applies to
        // each object and not to the batch.
        for (ULONG i = 0; i < uCount; ++i) {
            // Checked before the service is asked, so `after` = 0 fails at once.
            if (failure_ && delivered_ >= failure_->after)
                return *puReturned > 0 ? WBEM_S_FALSE : failure_->status;
            ULONG got = 0;
            const HRESULT hr = inner_->Next(lTimeout, 1, &apObjects[i], &got);
            // A short batch that ends without an error is reported as WBEM_S_FALSE; an error is
            // returned as it is, with the count of objects already stored.
            if (hr != WBEM_S_NO_ERROR || got != 1)
                return *puReturned > 0 && hr >= 0 ? WBEM_S_FALSE : hr;
            // The reference the service handed out passes to the decorator, and the caller
            // releases the decorator instead.
            auto* decorated = new FaultyClassObject(apObjects[i], plan_);
            apObjects[i] = decorated;
            ++*puReturned;
            ++delivered_;
        }
        return WBEM_S_NO_ERROR;
    }

private:
    std::optional<EnumeratorFault> failure_;
    ULONG delivered_ = 0;
};

class FaultyServices final : public Decorator<IWbemServices> {
public:
    // The connection path becomes the label under which blankets set on this namespace are
    // recorded.
    FaultyServices(IWbemServices* inner, FaultPlan& plan, std::u16string path) : Decorator(inner, plan) {
        label_ = std::move(path);
    }

    // Without a fault, the service answers and its enumerator is wrapped. A fault without an
    // enumerator answers alone, and the service does not see the query. A fault with an enumerator
    // runs the query but returns the planned status; if the service gave no enumerator, the
    // wrapper has null behind it and delivers nothing.
    HRESULT ExecQuery(const BSTR strQueryLanguage, const BSTR strQuery, LONG lFlags, IWbemContext* pCtx,
                      IEnumWbemClassObject** ppEnum) override {
        std::u16string className;
        wbem::parseQuery(oleView(strQueryLanguage), oleView(strQuery), className);
        const QueryFault* fault = nullptr;
        for (const QueryFault& f : plan_.queries)
            if (sameClass(f.className, className)) {
                fault = &f;
                break;
            }
        HRESULT result = WBEM_S_NO_ERROR;
        if (fault != nullptr && !fault->withEnumerator) {
            if (ppEnum != nullptr)
                *ppEnum = nullptr;
            result = fault->status;
        } else {
            // The context is unwrapped for the service, while the record below reads the values
            // from the decorated one.
            result = inner_->ExecQuery(strQueryLanguage, strQuery, lFlags, innerOf(pCtx), ppEnum);
            if (fault != nullptr)
                result = fault->status;
            // A planned answer with an enumerator has one, even where the
            // service gave none.
            if (ppEnum != nullptr && (*ppEnum != nullptr || fault != nullptr))
                *ppEnum = new FaultyEnumerator(*ppEnum, plan_, className, std::u16string(oleView(strQuery)));
        }
        // Recorded last, so that it holds the status and the enumerator the caller really
        // receives.
        plan_.queriesRun.push_back(QueryRecord{std::u16string(oleView(strQueryLanguage)),
                                               std::u16string(oleView(strQuery)), lFlags, pCtx != nullptr,
                                               valuesOf(pCtx), result, ppEnum != nullptr && *ppEnum != nullptr});
        return result;
    }
};

class FaultyLocator final : public Decorator<IWbemLocator> {
public:
    FaultyLocator(IWbemLocator* inner, FaultPlan& plan) : Decorator(inner, plan) {}

    HRESULT ConnectServer(const BSTR strNetworkResource, const BSTR strUser, const BSTR strPassword,
                          const BSTR strLocale, LONG lSecurityFlags, const BSTR strAuthority, IWbemContext* pCtx,
                          IWbemServices** ppNamespace) override {
        // Counts failed attempts too, so connect[1] applies to the second call whatever became of
        // the first.
        const int call = plan_.connectCalls++;
        HRESULT result = WBEM_S_NO_ERROR;
        // The bound on `call` comes first, since the plan has just two entries; later calls go to
        // the service.
        if (call < 2 && plan_.connect[call] && *plan_.connect[call] < 0) {
            if (ppNamespace != nullptr)
                *ppNamespace = nullptr;
            result = *plan_.connect[call];
        } else {
            result = inner_->ConnectServer(strNetworkResource, strUser, strPassword, strLocale, lSecurityFlags,
                                           strAuthority, innerOf(pCtx), ppNamespace);
            if (result >= 0 && ppNamespace != nullptr && *ppNamespace != nullptr)
                *ppNamespace =
                    new FaultyServices(*ppNamespace, plan_, std::u16string(oleView(strNetworkResource)));
        }
        ConnectRecord record;
        record.path = std::u16string(oleView(strNetworkResource));
        // User, password and locale are noted just as given or not given; their texts are not
        // kept.
        record.user = !oleView(strUser).empty();
        record.password = !oleView(strPassword).empty();
        record.locale = !oleView(strLocale).empty();
        // Tells a null authority, left unset, from an empty string.
        if (strAuthority != nullptr)
            record.authority = std::u16string(oleView(strAuthority));
        record.flags = lSecurityFlags;
        record.context = pCtx != nullptr;
        record.contextValues = valuesOf(pCtx);
        record.result = result;
        plan_.connections.push_back(std::move(record));
        return result;
    }
};

// The inner call always runs, so the thread is really initialised whatever is answered. Unlike the
// other planned statuses, one of zero or more is answered too.
HRESULT faultyInitialize(LPVOID pvReserved) {
    const HRESULT hr = g_inner.initialize(pvReserved);
    if (g_plan != nullptr && g_plan->initialize)
        return *g_plan->initialize;
    return hr;
}

// A planned failure is answered without touching the security of the process; any other planned
// status lets the real call decide.
HRESULT faultyInitializeSecurity(PSECURITY_DESCRIPTOR pSecDesc, LONG cAuthSvc, void* asAuthSvc, void* pReserved1,
                                 DWORD dwAuthnLevel, DWORD dwImpLevel, void* pAuthList, DWORD dwCapabilities,
                                 void* pReserved3) {
    if (g_plan != nullptr && g_plan->initializeSecurity && *g_plan->initializeSecurity < 0)
        return *g_plan->initializeSecurity;
    return g_inner.initializeSecurity(pSecDesc, cAuthSvc, asAuthSvc, pReserved1, dwAuthnLevel, dwImpLevel,
                                      pAuthList, dwCapabilities, pReserved3);
}

HRESULT faultyCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid, LPVOID* ppv) {
    if (g_plan != nullptr && ppv != nullptr) {
        // Points at the plan's entry for the class being created. It stays null for other classes,
        // which are created as usual.
        const std::optional<HRESULT>* fault = nullptr;
        if (rclsid == CLSID_WbemContext)
            fault = &g_plan->createContext;
        else if (rclsid == CLSID_WbemLocator)
            fault = &g_plan->createLocator;
        if (fault != nullptr && *fault && **fault < 0) {
            *ppv = nullptr;
            return **fault;
        }
    }
    const HRESULT hr = g_inner.createInstance(rclsid, pUnkOuter, dwClsContext, riid, ppv);
    if (hr < 0 || g_plan == nullptr || ppv == nullptr || *ppv == nullptr)
        return hr;
    // Chosen by the interface asked for, not by the class. The casts matter because the result is
    // stored as a void pointer: it must be the address of that very interface, which can differ
    // from the address of the decorator object.
    if (riid == IID_IWbemContext)
        *ppv = static_cast<IWbemContext*>(new FaultyContext(static_cast<IWbemContext*>(*ppv), *g_plan));
    else if (riid == IID_IWbemLocator)
        *ppv = static_cast<IWbemLocator*>(new FaultyLocator(static_cast<IWbemLocator*>(*ppv), *g_plan));
    return hr;
}

} // namespace

// Keeps the address of the plan but a copy of `inner`; a further call replaces both for later
// creations, while existing decorators stay with their plan. `inner` must not be a table returned
// from here, or the functions would call themselves without end. Entries not replaced below stay
// those of `inner`.
platform::ComCalls faultyComCalls(FaultPlan& plan, const platform::ComCalls& inner) {
    g_plan = &plan;
    g_inner = inner;
    platform::ComCalls calls = inner;
    calls.initialize = &faultyInitialize;
    calls.initializeSecurity = &faultyInitializeSecurity;
    calls.createInstance = &faultyCreateInstance;
    return calls;
}

} // namespace zv::test
