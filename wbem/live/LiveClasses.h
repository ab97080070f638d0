#pragma once
// Puts the live classes of the machine into the service's class model.

#include "wbem/Repository.h"
#include "wbem/live/LiveSources.h"

namespace zv::wbem {

// False when a class or a provider was refused.
bool registerLiveClasses(Repository& repository, const live::LiveSources& sources);

} // namespace zv::wbem
