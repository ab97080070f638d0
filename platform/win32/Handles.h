#pragma once
// Kernel handles kept in the neutral headers' integer slots. Windows keeps
// every kernel handle within 32 significant bits (so that 32-bit and 64-bit
// processes can share them), which HandleToLong and LongToHandle rely on.

#include <windows.h>

namespace zv::platform::win32 {

inline int handleSlot(HANDLE handle) {
    return handle == INVALID_HANDLE_VALUE || handle == nullptr ? -1 : HandleToLong(handle);
}

inline HANDLE slotHandle(int slot) {
    return LongToHandle(slot);
}

} // namespace zv::platform::win32
