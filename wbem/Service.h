#pragma once
// The embedded service as the COM entry points reach it.

#include "platform/Wmi.h"
#include "wbem/Repository.h"
#include "wbem/live/LiveSources.h"

namespace zv::wbem {

// Registers the context and the locator with COM, once per process, as a
// server registers its class objects. The locator's connections serve the
// classes of the machine that `sources` read, built at the first lookup
// that may find one; a later call changes nothing.
HRESULT registerService(const live::LiveSources& sources);

} // namespace zv::wbem
