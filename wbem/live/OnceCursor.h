#pragma once
// A cursor over a class that has exactly one instance, filled when asked.

#include <utility>

#include "wbem/Provider.h"

namespace zv::wbem::live {

template <class Fill>
class OnceCursor final : public InstanceCursor {
public:
    explicit OnceCursor(Fill fill) : fill_(std::move(fill)) {}
    bool next(Instance& instance) override {
        if (done_)
            return false;
        done_ = true;
        instance.values.clear();
        fill_(instance);
        return true;
    }

private:
    Fill fill_;
    bool done_ = false;
};

template <class Fill>
std::unique_ptr<InstanceCursor> makeOnceCursor(Fill fill) {
    return std::make_unique<OnceCursor<Fill>>(std::move(fill));
}

} // namespace zv::wbem::live
