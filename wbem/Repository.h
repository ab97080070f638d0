#pragma once
// The class model of the embedded service and the providers behind it.

#include <memory>
#include <string_view>

#include "wbem/Provider.h"

namespace zv::wbem {

class Repository {
public:
    Repository();
    ~Repository();
    Repository(const Repository&) = delete;
    Repository& operator=(const Repository&) = delete;

    // The superclass must be known already; a name is added once.
    bool addClass(ClassSpec spec);
    // The provider of the instances of exactly this class.
    bool addProvider(std::u16string_view className, std::unique_ptr<Provider> provider);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace zv::wbem
