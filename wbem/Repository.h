#pragma once
// The class model of the embedded service and the providers behind it.

#include <memory>
#include <string_view>
#include <vector>

#include "wbem/ClassModel.h"
#include "wbem/Provider.h"

namespace zv::wbem {

class Repository {
public:
    Repository();
    ~Repository();
    Repository(const Repository&) = delete;
    Repository& operator=(const Repository&) = delete;

    // The superclass must be known already; a name is added once.
    bool addClass(ClassDefinition definition);
    // Classes put in only when asked for: the first lookup of a name that
    // `covers` accepts (any lookup: finding a class, adding a class or a
    // provider) runs `fill` first, once. `covers` must accept every name
    // that `fill` adds. Like adding, not while other threads look in.
    void deferClasses(bool (*covers)(std::u16string_view name), void (*fill)(Repository& repository));
    // The provider of the instances of exactly this class.
    bool addProvider(std::u16string_view className, std::unique_ptr<Provider> provider);

    // Any case; nullptr when the class is unknown.
    const ClassModel* findClass(std::u16string_view name) const;
    // The class first, then its subclasses depth first, in the order added.
    std::vector<const ClassModel*> classWithSubclasses(const ClassModel& model) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace zv::wbem
