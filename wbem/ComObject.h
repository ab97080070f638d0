#pragma once
// The reference count of the service's objects: they start with one
// reference, for their creator, and free themselves on their last Release.

#include "platform/Ole.h"

namespace zv::wbem {

template <class... Interfaces>
class ComObject : public Interfaces... {
public:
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
