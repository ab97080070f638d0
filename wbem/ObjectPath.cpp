#include "wbem/ObjectPath.h"

#include "wbem/HostRules.h"
#include "wbem/NumberText.h"

namespace zv::wbem {

bool keyText(const CimValue& value, CIMTYPE type, std::u16string& text) {
    text.clear();
    const CimValue::Scalar* scalar = value.scalar();
    if (scalar == nullptr || (type & CIM_FLAG_ARRAY) != 0)
        return false;
    std::u16string raw;
    if (const auto* s = std::get_if<std::u16string>(scalar)) {
        raw = *s;
    } else if (const auto* i = std::get_if<std::int64_t>(scalar)) {
        raw = decimalText(*i);
    } else if (const auto* u = std::get_if<std::uint64_t>(scalar)) {
        raw = decimalText(*u);
    } else if (const auto* b = std::get_if<bool>(scalar)) {
        raw = *b ? u"TRUE" : u"FALSE";
    } else if (const auto* d = std::get_if<double>(scalar)) {
        raw = realText(*d);
    }
    for (char16_t c : raw) {
        if (c == u'\\' || c == u'"')
            text.push_back(u'\\');
        text.push_back(c);
    }
    return true;
}

bool relativePath(const ClassModel& model, const std::vector<CimValue>& values, std::u16string& path) {
    path.clear();
    if (model.pathKeys.empty())
        return false;
    path = model.name;
    char16_t separator = u'.';
    std::u16string text;
    for (std::size_t index : model.pathKeys) {
        const PropertyModel& key = model.properties[index];
        if (index >= values.size() || !keyText(values[index], key.type, text)) {
            path.clear();
            return false;
        }
        path.push_back(separator);
        path += key.name;
        path += u"=\"";
        path += text;
        path.push_back(u'"');
        separator = u',';
    }
    return true;
}

std::u16string fullPath(std::u16string_view server, std::u16string_view relative) {
    std::u16string path = u"\\\\";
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
