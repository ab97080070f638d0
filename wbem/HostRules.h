#pragma once
// Which servers and namespaces the embedded service answers for.

#include <string>
#include <string_view>

#include "platform/Ole.h"

namespace zv::wbem {

// The one namespace the service serves, as it names itself.
inline constexpr std::u16string_view kNamespace = u"root\\ZVX";

// The computer's own name as the service reports it (__SERVER, paths).
const std::u16string& serverName();

// "localhost", "." or the computer's own name, in any case.
bool isLocalServer(std::u16string_view server);

// Either separator, any case.
bool isServedNamespace(std::u16string_view ns);

struct ConnectionPath {
    bool namesServer = false; // began with two separators
    std::u16string server;    // empty when the path names none
    std::u16string ns;
};

// "\\server\namespace", "//server/namespace" or a bare namespace. False
// when the path names an empty server.
bool parseConnectionPath(std::u16string_view text, ConnectionPath& path);

// The status ConnectServer answers for these arguments before any fault.
HRESULT checkConnection(std::u16string_view networkResource, std::u16string_view user,
                        std::u16string_view password, std::u16string_view authority);

} // namespace zv::wbem
