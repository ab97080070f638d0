#pragma once
// The COM operations that no interface carries, reached through one table
// so that a test can stand between the capture and the system's COM. The
// table holds the system's own functions until something fills in others.

#include "platform/Wmi.h"

namespace zv::platform {

struct ComCalls {
    decltype(&::CoInitialize) initialize = &::CoInitialize;
    decltype(&::CoInitializeSecurity) initializeSecurity = &::CoInitializeSecurity;
    decltype(&::CoCreateInstance) createInstance = &::CoCreateInstance;
    decltype(&::CoSetProxyBlanket) setProxyBlanket = &::CoSetProxyBlanket;
};

// The table the capture calls through.
ComCalls& comCalls();

} // namespace zv::platform
