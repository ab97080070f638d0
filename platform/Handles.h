#pragma once
// The system's handles as the platform classes hold them, and the value of
// each that holds nothing: descriptors on POSIX systems, HANDLEs on Windows;
// and the room for the signal mask that StopSignalsHeld keeps.

#ifdef _WIN32
#include <windows.h>
#endif

namespace zv::platform {

#ifdef _WIN32
using FileHandle = HANDLE;
using MappingHandle = HANDLE;
using LockHandle = HANDLE;
using ThreadHandle = HANDLE;
inline const FileHandle kNoFile = INVALID_HANDLE_VALUE;
inline const MappingHandle kNoMapping = nullptr;
inline const LockHandle kNoLock = nullptr;
// Stop requests reach a console program as control events, not signals.
struct SavedSignalMask {};
#else
using FileHandle = int;
// A file is mapped from its own descriptor.
using MappingHandle = int;
using LockHandle = int;
// A pthread_t; the POSIX side checks that it is one.
using ThreadHandle = unsigned long;
inline constexpr FileHandle kNoFile = -1;
inline constexpr MappingHandle kNoMapping = -1;
inline constexpr LockHandle kNoLock = -1;
// Room for a sigset_t; the POSIX side checks that it fits.
struct SavedSignalMask {
    alignas(8) unsigned char bytes[128];
};
#endif

} // namespace zv::platform
