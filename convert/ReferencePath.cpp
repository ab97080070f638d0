#include "convert/ReferencePath.h"

#include "convert/WbemConverter.h"
#include "log/CCommonLog.h"
#include "text/XmlChars.h"

namespace zv {

using namespace std::string_view_literals;

namespace {

// Splits rest at the first `mark`: before it goes to `part`, rest keeps what
// follows it. False, and nothing changed, when rest holds no `mark`.
bool cutAt(std::u16string_view& rest, char16_t mark, std::u16string_view& part) {
    const std::size_t at = rest.find(mark);
    if (at == std::u16string_view::npos)
        return false;
    part = rest.substr(0, at);
    rest.remove_prefix(at + 1);
    return true;
}

// Names go into the markup unescaped. The names of hosts,
// namespaces, classes and keys never hold markup or characters XML forbids;
// a path whose names do is not one the service hands out, and is refused
// rather than allowed to break the document.
bool isWritableName(std::u16string_view name) {
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char16_t c = name[i];
        if (c == u'"' || c < 0x20)
            return false;
        if (xml::isHighSurrogate(c) && i + 1 < name.size() &&
            xml::isLowSurrogate(name[i + 1])) {
            ++i;
            continue;
        }
        if (!xml::isPlainText(c))
            return false;
    }
    return true;
}

// The class name ends at the '.' before the key bindings, or at the '=' of
// a singleton ("Class=@", an instance without keys). False for anything
// else, such as a path of the class itself.
bool takeClassName(std::u16string_view& rest, std::u16string_view& className, bool& singleton) {
    const std::size_t end = rest.find_first_of(u".=");
    if (end == std::u16string_view::npos)
        return false;
    className = rest.substr(0, end);
    singleton = rest[end] == u'=';
    rest.remove_prefix(end + 1);
    if (!singleton)
        return true;
    if (rest != u"@")
        return false;
    rest = {};
    return true;
}

bool isEscape(std::u16string_view text, std::size_t at) {
    return text[at] == u'\\' && at + 1 < text.size() && (text[at + 1] == u'"' || text[at + 1] == u'\\');
}

// One key binding as the service writes it, name="value" or name=value,
// and the comma after it. A quoted value holds \" and \\ for a quotation
// mark and a backslash (any other backslash stands for itself) and comes
// back with them still in; a value without quotation marks, such as a
// number, runs to the next comma.
bool takeKeyBinding(std::u16string_view& rest, std::u16string_view& name, std::u16string_view& value,
                    bool& quoted) {
    const std::size_t equals = rest.find(u'=');
    if (equals == std::u16string_view::npos || equals == 0)
        return false;
    name = rest.substr(0, equals);
    rest.remove_prefix(equals + 1);
    quoted = !rest.empty() && rest.front() == u'"';
    if (quoted) {
        rest.remove_prefix(1);
        std::size_t at = 0;
        while (at < rest.size() && rest[at] != u'"')
            at += isEscape(rest, at) ? 2u : 1u;
        if (at >= rest.size())
            return false;
        value = rest.substr(0, at);
        rest.remove_prefix(at + 1);
    } else {
        value = rest.substr(0, rest.find(u','));
        rest.remove_prefix(value.size());
        if (value.empty())
            return false;
    }
    if (rest.empty())
        return true;
    if (rest.front() != u',' || rest.size() == 1)
        return false;
    rest.remove_prefix(1);
    return true;
}

} // namespace

// The escapes of a quoted value undone onto the result.
std::u16string_view WbemConverter::appendKeyValue(std::u16string_view value, bool quoted) {
    const std::size_t begin = result_.size();
    std::size_t start = 0;
    for (std::size_t at = 0; quoted && at < value.size(); ++at) {
        if (isEscape(value, at)) {
            result_.append(value.substr(start, at - start));
            start = ++at;
        }
    }
    result_.append(value.substr(start));
    return std::u16string_view(result_).substr(begin);
}

const ReferencePath* WbemConverter::referencePath(const VARIANT& value) {
    result_.clear();
    reference_.keys.clear();
    if (value.vt != VT_BSTR) {
        g_Log.SetOrigin(u"WbemConverter::convertReference");
        g_Log.LogError(u"Conversion Error (no data), type=%d", static_cast<int>(value.vt));
        ++errorCount_;
        return nullptr;
    }
    std::u16string_view path = bstrView(value.bstrVal);
    path = path.substr(0, path.find(u'\0'));
    // The key values, never longer than the path, are kept in the result
    // without its moving while they are added.
    result_.reserve(path.size());

    std::u16string_view rest = path;
    bool singleton = false;
    bool readable = rest.size() >= 2 && rest[0] == u'\\' && rest[1] == u'\\';
    if (readable) {
        rest.remove_prefix(2);
        readable = cutAt(rest, u'\\', reference_.host) && cutAt(rest, u':', reference_.nameSpace) &&
                   takeClassName(rest, reference_.className, singleton) && isWritableName(reference_.host) &&
                   isWritableName(reference_.nameSpace) && isWritableName(reference_.className);
    }
    while (readable && !rest.empty()) {
        std::u16string_view keyName;
        std::u16string_view keyValue;
        bool quoted = false;
        readable = takeKeyBinding(rest, keyName, keyValue, quoted) && isWritableName(keyName);
        if (readable)
            reference_.keys.push_back({keyName, appendKeyValue(keyValue, quoted)});
    }
    if (!readable) {
        g_Log.SetOrigin(u"WbemConverter::convertReference");
        g_Log.LogError(u"Conversion Error (path format), type=%d", static_cast<int>(value.vt));
        ++errorCount_;
        result_.clear();
        reference_.keys.clear();
        return nullptr;
    }
    return &reference_;
}

} // namespace zv
