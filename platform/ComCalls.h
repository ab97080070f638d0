#pragma once
// The COM operations that no interface carries, as one table of functions
// that the program's entry hands to the capture. A table made with no
// arguments holds the system's own functions.

#include "platform/Wmi.h"

namespace zv::platform {

struct ComCalls {
    decltype(&::CoInitialize) initialize = &::CoInitialize;
    decltype(&::CoInitializeSecurity) initializeSecurity = &::CoInitializeSecurity;
    decltype(&::CoCreateInstance) createInstance = &::CoCreateInstance;
    decltype(&::CoSetProxyBlanket) setProxyBlanket = &::CoSetProxyBlanket;
};

} // namespace zv::platform
