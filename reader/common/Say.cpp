#include "reader/common/Say.h"

#include "platform/Console.h"
#include "platform/System.h"
#include "text/Utf.h"

namespace zv::reader {

void say(const std::string& line) {
    platform::writeConsole(fromUtf8("ZvTarnwickRead: " + line + "\n"));
}

std::string errorText(std::uint32_t error) {
    return platform::errorText(error) + ", error " + std::to_string(error);
}

} // namespace zv::reader
