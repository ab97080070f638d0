/*
 * Walks the given classes in order and turns their providers' instances into class objects one at
 * a time. Next calls produce for each slot it fills, and produce moves on to the next class when
 * the current one has no cursor or its cursor has run out. Reset goes back to the first class,
 * whose provider then opens a fresh cursor.
 */
#include "wbem/Enumerator.h"

#include <new>


namespace zv::wbem {

Enumerator* Enumerator::create(std::vector<const ClassModel*> classes, ObjectSite site, bool forwardOnly) {
    return new (std::nothrow) Enumerator(std::move(classes), site, forwardOnly);
}

Enumerator::Enumerator(std::vector<const ClassModel*> classes, ObjectSite site, bool forwardOnly)
    : classes_(std::move(classes)), site_(site), forwardOnly_(forwardOnly) {}

HRESULT Enumerator::Reset() {
    // Still at the start, with nothing delivered and no cursor open, so even a forward-only
    // enumerator accepts the call.
    if (delivered_ == 0 && classIndex_ == 0 && cursor_ == nullptr)
        return WBEM_S_NO_ERROR;
    // A forward-only enumerator cannot go back over what it delivered.
    if (forwardOnly_)
        return WBEM_E_INVALID_OPERATION;
    cursor_.reset();
    classIndex_ = 0;
    delivered_ = 0;
    return WBEM_S_NO_ERROR;
}

HRESULT Enumerator::produce(ClassObject*& object) {
    object = nullptr;
    while (classIndex_ < classes_.size()) {
        const ClassModel& model = *classes_[classIndex_];
        if (cursor_ == nullptr && model.provider != nullptr)
            cursor_ = model.provider->open();
        Instance instance;
        if (cursor_ != nullptr && cursor_->next(instance)) {
            object = ClassObject::create(model, std::move(instance), site_);
            return object != nullptr ? WBEM_S_NO_ERROR : WBEM_E_OUT_OF_MEMORY;
        }
        // Also reached for a class without a provider, which contributes nothing. Dropping the
        // cursor makes the next class open its own.
        cursor_.reset();
        ++classIndex_;
    }
    return WBEM_S_FALSE;
}

HRESULT Enumerator::Next(LONG timeout, ULONG count, IWbemClassObject** objects, ULONG* returned) {
    if (returned == nullptr || objects == nullptr || (timeout < 0 && timeout != WBEM_INFINITE))
        return WBEM_E_INVALID_PARAMETER;
    *returned = 0;
    for (ULONG i = 0; i < count; ++i) {
        ClassObject* object = nullptr;
        const HRESULT status = produce(object);
        // Asking for 5 when 3 remain stores 3 objects, sets returned to 3 and answers
        // WBEM_S_FALSE.
        if (status != WBEM_S_NO_ERROR)
            return *returned > 0 || status >= 0 ? WBEM_S_FALSE : status;
        objects[i] = object;
        ++*returned;
        ++delivered_;
    }
    return WBEM_S_NO_ERROR;
}

} // namespace zv::wbem
