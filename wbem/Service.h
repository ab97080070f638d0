#pragma once
// The embedded service as the COM entry points reach it.

#include "platform/Wmi.h"
#include "wbem/Repository.h"

namespace zv::wbem {

// The classes of this machine, built at the first lookup that may find one.
Repository& defaultRepository();

// The repository that new connections serve: the default one unless one
// was put in its place.
Repository& activeRepository();
// nullptr gives the default repository back.
void serveRepository(Repository* repository);

// Registers the context and the locator with COM, once per process, as a
// server registers its class objects.
HRESULT registerService();

} // namespace zv::wbem
