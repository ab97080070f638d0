#pragma once
// The system's handles as the platform classes hold them, and the value of
// each that holds nothing: descriptors on POSIX systems, HANDLEs on Windows.

#ifdef _WIN32
#include <windows.h>
#endif

namespace zv::platform {

#ifdef _WIN32
using FileHandle = HANDLE;
using MappingHandle = HANDLE;
using LockHandle = HANDLE;
inline const FileHandle kNoFile = INVALID_HANDLE_VALUE;
inline const MappingHandle kNoMapping = nullptr;
inline const LockHandle kNoLock = nullptr;
#else
using FileHandle = int;
// A file is mapped from its own descriptor.
using MappingHandle = int;
using LockHandle = int;
inline constexpr FileHandle kNoFile = -1;
inline constexpr MappingHandle kNoMapping = -1;
inline constexpr LockHandle kNoLock = -1;
#endif

} // namespace zv::platform
