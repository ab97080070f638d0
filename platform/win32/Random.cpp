#include "platform/Random.h"

#include <windows.h>

#include <bcrypt.h>

namespace zv::platform {

std::uint32_t randomBytes(void* out, std::size_t size) {
    auto* at = static_cast<unsigned char*>(out);
    while (size > 0) {
        const ULONG part = size > 0x10000000 ? 0x10000000 : static_cast<ULONG>(size);
        const NTSTATUS status = ::BCryptGenRandom(nullptr, at, part, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
        // Its status is no system error code; the generator has none to give.
        if (status < 0)
            return ERROR_GEN_FAILURE;
        at += part;
        size -= part;
    }
    return 0;
}

} // namespace zv::platform
