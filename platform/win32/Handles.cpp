/*
 * Closes a raw kernel handle and turns failure into an error code.
 */
#include "platform/Handles.h"

#include <windows.h>

#include "platform/win32/WideText.h"

namespace zv::platform {

std::uint32_t closeHandle(FileHandle handle) {
    return ::CloseHandle(handle) ? 0 : win32::lastError();
}

} // namespace zv::platform
