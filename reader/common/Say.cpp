/*
 * Writes the reader's messages to the console and words the counts and error codes in them. The
 * progress line is erased before a message, which would otherwise run on behind it.
 */
#include "reader/common/Say.h"

#include "platform/Console.h"
#include "platform/System.h"
#include "reader/common/ProgressLine.h"
#include "text/Utf.h"

namespace zv::reader {

void say(const std::string& line) {
    clearProgressLine();
    platform::writeConsole(fromUtf8("ZvTarnwickRead: " + line + "\n"));
}

std::string counted(std::uint64_t n, std::string_view one, std::string_view many) {
    return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

std::string errorText(std::uint32_t error) {
    return platform::errorText(error) + ", error " + std::to_string(error);
}

} // namespace zv::reader
