// The registry file comes from an administrator's hand: any bytes must parse
// or be refused, never crash.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/standin/RegistryFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    zv::platform::standin::RegistryKeyContent key;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    zv::platform::standin::parseRegistryFile(bytes, u"HKEY_LOCAL_MACHINE\\Software\\Zovrent\\WBEM", key);
    return 0;
}
