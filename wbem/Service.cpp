#include "wbem/Service.h"

#include <vector>

#include "log/CCommonLog.h"
#include "wbem/Context.h"
#include "wbem/Locator.h"
#include "wbem/live/LiveClasses.h"

namespace zv::wbem {

namespace {

// Where the machine's classes read from: set by the one registration.
const live::LiveSources* g_sources = nullptr;

void registerClasses(Repository& repository) {
    std::vector<Refusal> refused;
    registerLiveClasses(repository, *g_sources, &refused);
    for (const Refusal& r : refused) {
        g_Log.SetOrigin(u"registerLiveClasses");
        if (r.kind == Refusal::Kind::Class)
            g_Log.LogError(u"Class %s refused", r.className);
        else
            g_Log.LogError(u"Provider of %s refused", r.className);
    }
}

Repository& machineRepository() {
    // The service lives as long as the process: taking its classes apart at
    // exit would only cost a short run time, and the system takes the
    // memory back. Building the classes takes longer than the rest of a
    // short run's start, so a run that names none of them never builds them.
    static Repository& repository = []() -> Repository& {
        Repository& created = *new Repository;
        created.deferClasses(&mayBeLiveClass, &registerClasses);
        return created;
    }();
    return repository;
}


// The class object of the context or of the locator: a static object, never
// freed, as a server's class objects live as long as it is registered.
class Factory final : public IClassFactory {
public:
    using Make = IUnknown* (*)();
    explicit Factory(Make make) : make_(make) {}

    HRESULT QueryInterface(REFIID riid, void** ppvObject) override {
        if (ppvObject == nullptr)
            return E_POINTER;
        *ppvObject = nullptr;
        if (!(riid == IID_IUnknown || riid == IID_IClassFactory))
            return E_NOINTERFACE;
        *ppvObject = static_cast<IClassFactory*>(this);
        return S_OK;
    }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }

    HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) override {
        if (ppvObject == nullptr)
            return E_POINTER;
        *ppvObject = nullptr;
        if (pUnkOuter != nullptr)
            return CLASS_E_NOAGGREGATION;
        IUnknown* created = make_();
        if (created == nullptr)
            return E_OUTOFMEMORY;
        const HRESULT hr = created->QueryInterface(riid, ppvObject);
        created->Release();
        return hr;
    }
    HRESULT LockServer(WINBOOL) override { return S_OK; }

private:
    Make make_;
};

IUnknown* makeContext() {
    return static_cast<IWbemContext*>(Context::create());
}

IUnknown* makeLocator() {
    return static_cast<IWbemLocator*>(Locator::create(machineRepository()));
}

} // namespace

HRESULT registerService(const live::LiveSources& sources) {
    static Factory contextFactory(&makeContext);
    static Factory locatorFactory(&makeLocator);
    static const HRESULT registered = [&sources] {
        g_sources = new live::LiveSources(sources);
        DWORD cookie = 0;
        HRESULT hr = CoRegisterClassObject(CLSID_WbemContext, &contextFactory, CLSCTX_INPROC_SERVER,
                                           REGCLS_MULTIPLEUSE, &cookie);
        if (hr >= 0)
            hr = CoRegisterClassObject(CLSID_WbemLocator, &locatorFactory, CLSCTX_INPROC_SERVER,
                                       REGCLS_MULTIPLEUSE, &cookie);
        return hr;
    }();
    return registered;
}

} // namespace zv::wbem
