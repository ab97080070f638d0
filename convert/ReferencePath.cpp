#include "convert/WbemConverter.h"

#include "convert/XmlChars.h"
#include "log/CCommonLog.h"

namespace zv {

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

// Names are written into the markup unescaped. The names of hosts,
// namespaces, classes and keys never hold markup or characters XML forbids;
// a path whose names do is not one the service hands out, and is refused
// rather than allowed to break the document.
bool isWritableName(std::u16string_view name) {
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char16_t c = name[i];
        if (c == u'"' || c < 0x20)
            return false;
        if (convert_detail::isHighSurrogate(c) && i + 1 < name.size() &&
            convert_detail::isLowSurrogate(name[i + 1])) {
            ++i;
            continue;
        }
        if (!convert_detail::isPlainText(c))
            return false;
    }
    return true;
}

// One key binding, name="value", and the comma after it. A value without
// quotation marks runs to the end of the path; its first character is taken
// for the opening mark.
bool takeKeyBinding(std::u16string_view& rest, std::u16string_view& name, std::u16string_view& value) {
    const std::size_t equals = rest.find(u'=');
    if (equals == std::u16string_view::npos || equals + 2 > rest.size())
        return false;
    name = rest.substr(0, equals);
    rest.remove_prefix(equals + 2);
    const std::size_t quote = rest.find(u'"');
    if (quote == std::u16string_view::npos) {
        value = rest;
        rest = {};
        return true;
    }
    value = rest.substr(0, quote);
    if (rest.size() - quote - 1 <= 1)
        rest = {};
    else
        rest.remove_prefix(quote + 2);
    return true;
}

} // namespace

void WbemConverter::convertReference(const VARIANT& value) {
    result_.clear();
    if (value.vt != VT_BSTR) {
        g_Log.SetOrigin(u"WbemConverter::convertReference");
        g_Log.LogError(u"Conversion Error (no data), type=%d", static_cast<int>(value.vt));
        ++errorCount_;
        return;
    }
    std::u16string_view path;
    if (value.bstrVal != nullptr)
        path = std::u16string_view(value.bstrVal, SysStringLen(value.bstrVal));
    path = path.substr(0, path.find(u'\0'));

    std::u16string_view rest = path;
    std::u16string_view host;
    std::u16string_view nameSpace;
    std::u16string_view className;
    bool readable = rest.size() >= 2 && rest[0] == u'\\' && rest[1] == u'\\';
    if (readable) {
        rest.remove_prefix(2);
        readable = cutAt(rest, u'\\', host) && cutAt(rest, u':', nameSpace) && cutAt(rest, u'.', className) &&
                   isWritableName(host) && isWritableName(nameSpace) && isWritableName(className);
    }
    if (readable) {
        result_.append(u"<NAMESPACEPATH><HOST>")
            .append(host)
            .append(u"</HOST><LOCALNAMESPACEPATH><NAMESPACE NAME=\"")
            .append(nameSpace)
            .append(u"\"/></LOCALNAMESPACEPATH></NAMESPACEPATH><INSTANCENAME CLASSNAME=\"")
            .append(className)
            .append(u"\">");
    }
    while (readable && !rest.empty()) {
        std::u16string_view keyName;
        std::u16string_view keyValue;
        readable = takeKeyBinding(rest, keyName, keyValue) && isWritableName(keyName);
        if (readable) {
            result_.append(u"<KEYBINDING NAME=\"")
                .append(keyName)
                .append(u"\"><KEYVALUE VALUETYPE=\"string\">")
                .append(escapeXml(keyValue.data(), keyValue.size()))
                .append(u"</KEYVALUE></KEYBINDING>");
        }
    }
    if (!readable) {
        g_Log.SetOrigin(u"WbemConverter::convertReference");
        g_Log.LogError(u"Conversion Error (path format), type=%d", static_cast<int>(value.vt));
        ++errorCount_;
        result_.clear();
        return;
    }
    result_.append(u"</INSTANCENAME>");
}

} // namespace zv
