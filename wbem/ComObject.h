#pragma once
// The COM side of the service's objects: they start with one reference,
// for their creator, free themselves on their last Release, and answer
// QueryInterface for each interface they implement.

#include "platform/Wmi.h"
#include "wbem/ProxyBlanket.h"

namespace zv::wbem {

template <class Interface>
const IID& interfaceId();
template <>
inline const IID& interfaceId<IWbemContext>() {
    return IID_IWbemContext;
}
template <>
inline const IID& interfaceId<IWbemLocator>() {
    return IID_IWbemLocator;
}
template <>
inline const IID& interfaceId<IWbemServices>() {
    return IID_IWbemServices;
}
template <>
inline const IID& interfaceId<IEnumWbemClassObject>() {
    return IID_IEnumWbemClassObject;
}
template <>
inline const IID& interfaceId<IWbemClassObject>() {
    return IID_IWbemClassObject;
}
template <>
inline const IID& interfaceId<IClientSecurity>() {
    return IID_IClientSecurity;
}
// A proxy's blanket is set through its client security.
template <>
inline const IID& interfaceId<ProxyTarget>() {
    return IID_IClientSecurity;
}

template <class First, class... Others>
class ComObject : public First, public Others... {
public:
    HRESULT QueryInterface(REFIID riid, void** ppvObject) override {
        if (ppvObject == nullptr)
            return E_POINTER;
        *ppvObject = nullptr;
        if (riid == IID_IUnknown || riid == interfaceId<First>())
            *ppvObject = static_cast<First*>(this);
        else
            static_cast<void>(((riid == interfaceId<Others>() && (*ppvObject = static_cast<Others*>(this))) || ...));
        if (*ppvObject == nullptr)
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        const ULONG left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }

protected:
    ComObject() = default;
    virtual ~ComObject() = default;

private:
    ULONG refs_ = 1;
};

} // namespace zv::wbem
