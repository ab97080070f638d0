/*
 * Builds the texts that identify instances. relativePath writes the class name and then its keys
 * in pathKeys order, taking text values as they are and others through keyText, while
 * appendKeyBinding quotes and escapes them. fullPath puts server and namespace in front, and
 * absoluteReference does so for references that lack them.
 */
#include "wbem/ObjectPath.h"

#include <algorithm>

#include "wbem/HostRules.h"
#include "wbem/NumberText.h"

namespace zv::wbem {

using namespace std::string_view_literals;

bool keyText(const CimValue& value, CIMTYPE type, std::u16string& text) {
    text.clear();
    const CimValue::Scalar* scalar = value.scalar();
    // Null and array values have no scalar. The type test also refuses a single value held under
    // an array type.
    if (scalar == nullptr || (type & CIM_FLAG_ARRAY) != 0)
        return false;
    if (const auto* s = std::get_if<std::u16string>(scalar)) {
        text = *s;
    } else if (const auto* i = std::get_if<std::int64_t>(scalar)) {
        text = decimalText(*i);
    } else if (const auto* u = std::get_if<std::uint64_t>(scalar)) {
        text = decimalText(*u);
    } else if (const auto* b = std::get_if<bool>(scalar)) {
        text = *b ? u"TRUE" : u"FALSE";
    } else if (const auto* d = std::get_if<double>(scalar)) {
        text = realText(*d);
    }
    return true;
}

void appendKeyBinding(std::u16string& path, char16_t separator, std::u16string_view name,
                      std::u16string_view value) {
    path.push_back(separator);
    path += name;
    path += u"=\""sv;
    // Whole runs between the characters that take a backslash.
    for (std::size_t at = 0; at < value.size();) {
        // With nothing left to escape, find_first_of gives npos, which min turns into the end of
        // the value. For a\b the runs are a and b, and the result is a\\b.
        const std::size_t special = std::min(value.find_first_of(u"\\\""sv, at), value.size());
        path.append(value.substr(at, special - at));
        if (special == value.size())
            break;
        path.push_back(u'\\');
        path.push_back(value[special]);
        at = special + 1;
    }
    path.push_back(u'"');
}

bool relativePath(const ClassModel& model, const std::vector<CimValue>& values, std::u16string& path) {
    path.clear();
    if (model.pathKeys.empty())
        return false;
    // Room for the usual short keys, so that the path is mostly made at once.
    path.reserve(model.name.size() + 32 * model.pathKeys.size());
    path = model.name;
    // The first key follows a dot and later ones a comma, as in C.A="1",B="2".
    char16_t separator = u'.';
    std::u16string text;
    for (std::size_t index : model.pathKeys) {
        const PropertyModel& key = model.properties[index];
        // The same index reads model.properties and values, so both lists must have the same
        // order. A list too short for a key fails and leaves path empty.
        if (index >= values.size()) {
            path.clear();
            return false;
        }
        // A text key goes in as it is held, without a copy.
        const CimValue::Scalar* scalar = (key.type & CIM_FLAG_ARRAY) == 0 ? values[index].scalar() : nullptr;
        const auto* held = scalar != nullptr ? std::get_if<std::u16string>(scalar) : nullptr;
        if (held == nullptr && !keyText(values[index], key.type, text)) {
            path.clear();
            return false;
        }
        appendKeyBinding(path, separator, key.name, held != nullptr ? *held : text);
        separator = u',';
    }
    return true;
}

std::u16string fullPath(std::u16string_view server, std::u16string_view relative) {
    std::u16string path;
    path.reserve(2 + server.size() + 1 + kNamespace.size() + 1 + relative.size());
    path += u"\\\\"sv;
    path += server;
    path.push_back(u'\\');
    path += kNamespace;
    path.push_back(u':');
    path += relative;
    return path;
}

std::u16string absoluteReference(std::u16string_view server, std::u16string_view reference) {
    if (reference.size() >= 2 && reference[0] == u'\\' && reference[1] == u'\\')
        return std::u16string(reference);
    // A namespace stands before the class, so only a colon ahead of the key
    // bindings separates one; a colon in a key value does not.
    const std::size_t keys = reference.find_first_of(u".=");
    const std::size_t colon = reference.find(u':');
    // In C.K="a:b" the dot is at 1 and the colon at 6, so the namespace is added too. In
    // root\ZVX:C.K="1" the colon at 8 comes before the dot at 10, so only the server is.
    if (colon != std::u16string_view::npos && (keys == std::u16string_view::npos || colon < keys)) {
        std::u16string path = u"\\\\";
        path += server;
        path.push_back(u'\\');
        path += reference;
        return path;
    }
    return fullPath(server, reference);
}

} // namespace zv::wbem
