/*
 * Recognises both system codes for a name already taken.
 */
#include "platform/NewFile.h"

#include <windows.h>

namespace zv::platform {

bool alreadyExists(std::uint32_t error) {
    return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS;
}

} // namespace zv::platform
