/*
 * Picks one text from up to three optional columns by a fixed precedence; the type name matters
 * only for printing an integer as true or false.
 */
#include "reader/store/FleetValueText.h"

#include <charconv>

namespace zv::reader::store {

std::string realText(double value) {
    char buffer[32];
    // The shortest form of a double takes at most 24 characters, so the buffer suffices and the
    // error code is not examined.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, static_cast<std::size_t>(end - buffer));
}

std::optional<std::string> fleetValueText(std::string_view type, const std::optional<std::int64_t>& integer,
                                          const std::optional<double>& real, const std::optional<std::string>& text) {
    if (text)
        return text;
    if (integer) {
        if (type == "boolean")
            return std::string(*integer != 0 ? "true" : "false");
        return std::to_string(*integer);
    }
    if (real)
        return realText(*real);
    return std::nullopt;
}

} // namespace zv::reader::store
