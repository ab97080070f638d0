/*
 * Decides whether a connection request is one this service answers. checkConnection splits the
 * path with parseConnectionPath, then tests server, credentials, authority and namespace in that
 * order, so the first mismatch decides the status. Server names are matched against the local
 * forms, among them the name that serverName looks up.
 */
#include "wbem/HostRules.h"

#include "platform/System.h"
#include "platform/Wmi.h"
#include "text/AsciiCase.h"
#include "wbem/Names.h"

namespace zv::wbem {

namespace {

bool isSeparator(char16_t c) {
    return c == u'\\' || c == u'/';
}

} // namespace

const std::u16string& serverName() {
    // Looked up on the first call and kept, so later calls return the same string. A failed or
    // empty lookup falls back to LOCALHOST.
    static const std::u16string name = [] {
        std::u16string n;
        if (platform::computerName(n) != 0 || n.empty())
            n = u"LOCALHOST";
        return n;
    }();
    return name;
}

bool isLocalServer(std::u16string_view server) {
    return server == u"." || sameName(server, u"localhost") || sameName(server, serverName());
}

bool isServedNamespace(std::u16string_view ns) {
    // Equal lengths let the loop index both strings together: ROOT/zvx passes, while a trailing
    // separator already fails here.
    if (ns.size() != kNamespace.size())
        return false;
    for (std::size_t i = 0; i < ns.size(); ++i) {
        if (isSeparator(kNamespace[i])) {
            if (!isSeparator(ns[i]))
                return false;
        } else if (upperAscii(ns[i]) != upperAscii(kNamespace[i])) {
            return false;
        }
    }
    return true;
}

bool parseConnectionPath(std::u16string_view text, ConnectionPath& path) {
    path = ConnectionPath{};
    if (text.size() >= 2 && isSeparator(text[0]) && isSeparator(text[1])) {
        path.namesServer = true;
        text.remove_prefix(2);
        std::size_t end = 0;
        while (end < text.size() && !isSeparator(text[end]))
            ++end;
        path.server = std::u16string(text.substr(0, end));
        if (path.server.empty())
            return false;
        // \\.\root\ZVX gives the server . and the namespace root\ZVX. With \\. alone ns stays
        // empty, which checkConnection answers with WBEM_E_INVALID_NAMESPACE.
        if (end < text.size())
            path.ns = std::u16string(text.substr(end + 1));
        return true;
    }
    path.ns = std::u16string(text);
    return true;
}

HRESULT checkConnection(std::u16string_view networkResource, std::u16string_view user,
                        std::u16string_view password, std::u16string_view authority) {
    ConnectionPath path;
    if (!parseConnectionPath(networkResource, path))
        return WBEM_E_INVALID_PARAMETER;
    if (path.namesServer && !isLocalServer(path.server))
        return RPC_E_SERVER_UNAVAILABLE;
    if (!user.empty() || !password.empty())
        return WBEM_E_LOCAL_CREDENTIALS;
    if (!authority.empty()) {
        // The one authority a local connection takes: Kerberos naming the
        // server of the path itself.
        constexpr std::u16string_view kKerberos = u"Kerberos:";
        const bool kerberos = authority.size() > kKerberos.size() &&
                              sameName(authority.substr(0, kKerberos.size()), kKerberos);
        const std::u16string_view principal = kerberos ? authority.substr(kKerberos.size()) : std::u16string_view();
        // The principal must repeat the server as the path spells it, apart from case:
        // \\.\root\ZVX takes Kerberos:. but not Kerberos:localhost, which belongs to a path
        // without a server.
        const std::u16string_view server = path.namesServer ? std::u16string_view(path.server) : u"localhost";
        if (!kerberos || !sameName(principal, server))
            return WBEM_E_LOCAL_CREDENTIALS;
    }
    if (!isServedNamespace(path.ns))
        return WBEM_E_INVALID_NAMESPACE;
    return WBEM_S_NO_ERROR;
}

} // namespace zv::wbem
