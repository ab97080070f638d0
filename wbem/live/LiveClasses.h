#pragma once
// Puts the live classes of the machine into the service's class model.

#include <string>
#include <string_view>
#include <vector>

#include "wbem/Repository.h"
#include "wbem/live/LiveSources.h"

namespace zv::wbem {

struct Refusal {
    enum class Kind { Class, Provider };
    Kind kind;
    std::u16string className;
};

// Whether the name may be one of the live classes: a name outside their
// schemas, CIM and ZVX, in any case, is none of them.
bool mayBeLiveClass(std::u16string_view name);

// False when a class or a provider was refused; what was refused goes into
// `refused` for the caller to report.
bool registerLiveClasses(Repository& repository, const live::LiveSources& sources,
                         std::vector<Refusal>* refused = nullptr);

} // namespace zv::wbem
